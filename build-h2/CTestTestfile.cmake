# CMake generated Testfile for 
# Source directory: /tmp/h2/scratch
# Build directory: /work/main/build-h2
# 
# This file includes the relevant testing commands required for 
# testing this directory and lists subdirectories to be tested as well.
