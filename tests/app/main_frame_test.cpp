#include "app/main_frame.h"

#include "tests/app/app_test_support.h"
