// The whole content of a file a test looks at, bytes as they are; "" when it cannot be read.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

namespace testing_support {

inline std::string ReadFileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace testing_support
