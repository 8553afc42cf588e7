# CMake generated Testfile for 
# Source directory: /work/main/tests
# Build directory: /work/main/build-me/tests
# 
# This file includes the relevant testing commands required for 
# testing this directory and lists subdirectories to be tested as well.
include("/work/main/build-me/tests/notification_localization_test[1]_include.cmake")
include("/work/main/build-me/tests/notification_payload_reader_test[1]_include.cmake")
include("/work/main/build-me/tests/notification_service_extension_test[1]_include.cmake")
include("/work/main/build-me/tests/principal_class_test[1]_include.cmake")
