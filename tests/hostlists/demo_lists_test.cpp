// The host lists the project ships for trying the tool: those that ./run measures on any
// machine probe only loopback (127.0.0.0/8), and every host of the lab demo is a host that the
// demo lab's configuration plays, so no demo probe can reach another machine.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "host_list.h"

namespace {

const char* const kListFiles[] = {"ipList_vr_ctc.ini", "iplist_vr_cnc.ini", "ipList_ctc.ini",
                                  "ipList_cnc.ini"};

HostList Load(const std::string& folder, const char* file) {
    HostList list;
    EXPECT_TRUE(LoadHostList(folder + "/" + file, list)) << folder << "/" << file;
    EXPECT_GT(list.Count(), 0u) << folder << "/" << file << " holds no host";
    return list;
}

TEST(DemoLists, LoopbackDemoProbesOnlyLoopback) {
    for (const char* file : kListFiles) {
        const HostList list = Load(DEMO_DIR, file);
        for (size_t i = 0; i < list.Count(); ++i) {
            const std::string address = list.At(i).address;
            in_addr parsed{};
            ASSERT_EQ(inet_pton(AF_INET, address.c_str(), &parsed), 1)
                << file << ": " << address << " is not a dotted address";
            EXPECT_EQ(ntohl(parsed.s_addr) >> 24, 127u) << file << ": " << address;
        }
    }
}

TEST(DemoLists, EveryLabDemoHostIsPlayedByTheDemoLab) {
    std::ifstream config(DEMO_DIR "/lab/lab.conf");
    ASSERT_TRUE(config) << "demo/lab/lab.conf is missing";
    std::set<std::string> played;
    std::string line;
    while (std::getline(config, line)) {
        std::istringstream words(line);
        std::string first;
        if (words >> first && first[0] != '#') played.insert(first);
    }
    ASSERT_FALSE(played.empty());
    for (const char* file : kListFiles) {
        const HostList list = Load(DEMO_DIR "/lab", file);
        for (size_t i = 0; i < list.Count(); ++i) {
            const std::string address = list.At(i).address;
            EXPECT_EQ(played.count(address), 1u)
                << file << ": " << address << " has no line in demo/lab/lab.conf";
        }
    }
}

}  // namespace
