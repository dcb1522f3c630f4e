// Delete probes: a probe learns that its host went; a probe that goes first is forgotten by the host.
#include "runtime/VXDeleteProbe.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

namespace {

class Host : public VXDeleteProbeHost {};

TEST(DeleteProbe, LearnsThatItsHostWasDestroyed) {
    auto host = std::make_unique<Host>();
    VXDeleteProbe first(host.get());
    VXDeleteProbe second(host.get());
    EXPECT_FALSE(first.IsDeleted());
    EXPECT_FALSE(second.IsDeleted());
    host.reset();
    EXPECT_TRUE(first.IsDeleted());
    EXPECT_TRUE(second.IsDeleted());
}

TEST(DeleteProbe, AProbeThatGoesFirstIsForgotten) {
    auto host = std::make_unique<Host>();
    {
        VXDeleteProbe early(host.get());
        VXDeleteProbe nested(host.get());
    }
    VXDeleteProbe late(host.get());
    host.reset();  // must not touch the probes that went
    EXPECT_TRUE(late.IsDeleted());
}

TEST(DeleteProbe, ANullHostCountsAsGone) {
    VXDeleteProbe probe(nullptr);
    EXPECT_TRUE(probe.IsDeleted());
}

TEST(DeleteProbe, ACopiedHostHasItsOwnProbes) {
    Host original;
    VXDeleteProbe probe(&original);
    {
        Host copy(original);
    }
    EXPECT_FALSE(probe.IsDeleted());
}

TEST(DeleteProbe, ProbesAndHostsGoingOnDifferentThreadsAtOnce) {
    // Bounded stress: probes are destroyed on one thread while their host is destroyed on another.
    for (int round = 0; round < 200; ++round) {
        auto host = std::make_unique<Host>();
        std::vector<std::unique_ptr<VXDeleteProbe>> probes;
        for (int i = 0; i < 20; ++i) probes.push_back(std::make_unique<VXDeleteProbe>(host.get()));
        VXDeleteProbe kept(host.get());
        std::thread releaser([&] { probes.clear(); });
        std::thread destroyer([&] { host.reset(); });
        releaser.join();
        destroyer.join();
        ASSERT_TRUE(kept.IsDeleted());
    }
}

}  // namespace
