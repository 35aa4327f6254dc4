// Included by every test tool (the *_for_tests files and
// engine/test_support.h): a shipped program that includes one stops here,
// since only the zelmora_test_support target defines ZELMORA_TEST_SUPPORT
// for what links it.
#pragma once

#ifndef ZELMORA_TEST_SUPPORT
#error "a test tool: only targets that link zelmora_test_support may use it"
#endif
