// A field's value as a variant, the way DAO hands it over: null, text,
// number, date/time, Boolean or binary.
#pragma once

#include <string>

namespace zelmora::engine {

class Value {
 public:
  enum class Kind { kNull, kText, kNumber, kDate, kBoolean, kBinary };

  Value() = default;  // null
  static Value Null() { return Value(); }
  static Value Text(std::string text);
  // `exact` is the number's decimal text when the stored value is exact and
  // a double would round it (currency, scaled decimals, 64-bit integers);
  // empty otherwise.
  static Value Number(double number, bool integral, std::string exact = "");
  // An OLE Automation date: days since 1899-12-30, time as the fraction.
  static Value Date(double ole_date);
  static Value Boolean(bool value);
  static Value Binary(std::string bytes);

  Kind kind() const { return kind_; }
  bool is_null() const { return kind_ == Kind::kNull; }
  // Text of a text value, bytes of a binary value.
  const std::string& text() const { return text_; }
  const std::string& bytes() const { return text_; }
  double number() const { return number_; }  // numbers and dates
  bool integral() const { return integral_; }
  bool boolean() const { return boolean_; }

  // Plain text: texts as they are, numbers as plain decimals (no exponent,
  // no trailing zeros), dates as "YYYY-MM-DD HH:MM:SS", Booleans as 1 or 0,
  // null and binary as "".
  std::string ToText() const;

 private:
  Kind kind_ = Kind::kNull;
  std::string text_;
  double number_ = 0;
  bool integral_ = false;
  bool boolean_ = false;
};

// The shortest plain decimal that reads back as `number`.
std::string FormatNumber(double number);
// "YYYY-MM-DD HH:MM:SS" for an OLE Automation date, to the nearest second.
std::string FormatOleDate(double ole_date);
// Days since 1899-12-30 for a civil date and time; false when out of range.
bool MakeOleDate(int year, int month, int day, int hour, int minute, int second,
                 double* ole_date);

}  // namespace zelmora::engine
