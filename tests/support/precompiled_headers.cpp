// The translation unit that compiles the tests' shared Qt headers (see tests/CMakeLists.txt).
