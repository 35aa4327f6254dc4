// The launcher's own texts, exactly as the staff have always seen them.
#pragma once

namespace zelmora::messages {

constexpr char kTitle[] = "Zelmora";

// One of the files the system needs is missing.
constexpr char kM1[] = "احد الملفات اللازمة لتشغيل المنظومة غير موجود";
// To run the system on this computer, Access 97 must be installed.
constexpr char kM2[] = "لتشغيل المنظومة بجهازك تحتاج الى تثبيت برنامج اكسس 97";
// The system's start file is missing.
constexpr char kM3[] = "ملف تشغيل المنظومة غير موجود";
// Start file 1 of the system is missing.
constexpr char kM4[] = "ملف 1 تشغيل المنظومة غير موجود";
// Another copy of the system is running.
constexpr char kM5[] = "توجد نسخة اخرى من المنظومة قيد التشغيل";

// The system's start program is not configured yet: the administrator must
// configure it first.
constexpr char kNotConfigured[] =
    "برنامج تشغيل المنظومة غير معد بعد، يجب ان يعده مدير النظام اولا";
// The installation data in the system's start program is damaged: the
// administrator must configure it again.
constexpr char kInstallationDamaged[] =
    "بيانات التثبيت في برنامج تشغيل المنظومة تالفة، يجب ان يعيد مدير النظام "
    "اعداده";

// The application is closed for maintenance; please try again later.
// Shown for a closure file that cannot be read: the administrator asked for
// the application to be closed.
constexpr char kClosedUnreadable[] =
    "المنظومة مغلقة حاليا للصيانة، يرجى المحاولة لاحقا";
// The application opens again at (followed by "YYYY-MM-DD HH:MM").
constexpr char kClosedUntil[] = "يعاد فتح المنظومة في ";

// Message box flags: OK only; and for the update notice and a closure, the
// information icon with right-aligned, right-to-left text.
constexpr unsigned kOkOnly = 0;
constexpr unsigned kUpdateNoticeFlags = 0x40 + 0x80000 + 0x100000;
constexpr unsigned kClosureFlags = 0x40 + 0x80000 + 0x100000;

}  // namespace zelmora::messages
