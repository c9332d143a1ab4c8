// The socket-activated door's units hold a caller to the limits razized serve holds them to: the
// same number of connections from one address, and the same longest visit.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "server/server.h"

namespace razized {
namespace {

// The values of every "key=value" line of a unit file, in order, comments left out.
std::vector<std::string> valuesOf(const std::string& path, const std::string& key) {
  std::ifstream in(path);
  EXPECT_TRUE(in.good()) << path;
  std::vector<std::string> values;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#' || line[0] == ';') continue;
    if (line.compare(0, key.size() + 1, key + "=") == 0)
      values.push_back(line.substr(key.size() + 1));
  }
  return values;
}

const std::string SOCKET = RAZIZED_UNITS "/razized.socket";
const std::string VISIT = RAZIZED_UNITS "/razized@.service.in";

TEST(Units, TheSocketTakesAsManyConnectionsFromOneAddressAsServe) {
  std::vector<std::string> limit = valuesOf(SOCKET, "MaxConnectionsPerSource");
  ASSERT_EQ(limit.size(), 1u);
  EXPECT_EQ(limit[0], std::to_string(SERVE_DEFAULT_MAX_PER_ADDRESS));
}

TEST(Units, ASocketActivatedVisitLastsAsLongAsOneUnderServe) {
  std::vector<std::string> start = valuesOf(VISIT, "ExecStart");
  ASSERT_EQ(start.size(), 1u);
  std::smatch minutes;
  ASSERT_TRUE(std::regex_search(start[0], minutes, std::regex(" --minutes ([0-9]+)( |$)")))
      << start[0];
  EXPECT_EQ(minutes[1].str(), std::to_string(SERVE_DEFAULT_MINUTES));
  // Should the door not end its visit itself, systemd ends it a little later.
  std::vector<std::string> backstop = valuesOf(VISIT, "RuntimeMaxSec");
  ASSERT_EQ(backstop.size(), 1u);
  std::smatch seconds;
  ASSERT_TRUE(std::regex_match(backstop[0], seconds, std::regex("([0-9]+)min"))) << backstop[0];
  EXPECT_GT(std::stoi(seconds[1].str()), SERVE_DEFAULT_MINUTES);
}

}  // namespace
}  // namespace razized
