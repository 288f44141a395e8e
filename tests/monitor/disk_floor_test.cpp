// The disk floor: capture pauses while the data folder's file system has less room than the floor, says so once,
// closes the gate the indicator shows, deletes nothing, and resumes when there is room again.
#include <gtest/gtest.h>

#include <filesystem>

#include "monitor/monitor_fixture.h"

namespace qv::monitor {
namespace {

using namespace std::chrono_literals;

// A file system whose free space the test sets; the folder asked about is recorded.
class FakeFreeSpace : public platform::FreeSpace {
public:
    Result<std::uint64_t> available = std::uint64_t{10'000} * kMebibyte;
    std::vector<std::filesystem::path> asked;

    Result<std::uint64_t> availableBytes(const std::filesystem::path& folder) override {
        asked.push_back(folder);
        return available;
    }
};

class DiskFloor : public test::MonitorTest {
protected:
    DiskFloor() {
        freeSpace_ = disk_;
        openGate();
        screens_->displays = {imaging::RgbaImage(8, 6)};
    }

    std::size_t screenshotFiles() const {
        const auto folder = home_.dataFolder() / "screenshots";
        if (!std::filesystem::exists(folder)) return 0;
        return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(folder), {}));
    }

    std::shared_ptr<FakeFreeSpace> disk_ = std::make_shared<FakeFreeSpace>();
};

TEST_F(DiskFloor, CapturePausesOnceBelowTheFloorKeepsWhatIsPendingAndResumesWithRoom) {
    printed([&] { monitor().CaptureActivity(); });
    ASSERT_EQ(screenshotFiles(), 1u);
    EXPECT_EQ(disk_->asked.back(), home_.dataFolder());
    const auto gatesBefore = gates_.size();

    disk_->available = std::uint64_t{120} * kMebibyte;
    takeEvents();
    const std::string paused = printed([&] { monitor().CaptureActivity(); });
    EXPECT_EQ(paused, "⏸️ [CAPTURE] Capture paused: 120 MB free on the disk of " + home_.dataFolder().string() +
                          ", below the floor of 500 MB\n");
    EXPECT_EQ(takeEvents(), std::vector<std::string>{"screenshot:status \"Disabled (low disk space)\""});
    ASSERT_EQ(gates_.size(), gatesBefore + 1);
    EXPECT_FALSE(gates_.back().open);
    EXPECT_EQ(gates_.back().reason, "less than 500 MB is free on the disk");
    EXPECT_FALSE(monitor().captureGate().open);

    // Later attempts while the disk stays full: no capture, no line, and the pending screenshot stays.
    EXPECT_EQ(printed([&] { monitor().CaptureActivity(); }), "");
    EXPECT_EQ(screenshotFiles(), 1u);
    EXPECT_EQ(gates_.size(), gatesBefore + 1);

    disk_->available = std::uint64_t{2048} * kMebibyte;
    const std::string resumed = printed([&] { monitor().CaptureActivity(); });
    EXPECT_EQ(resumed.substr(0, resumed.find('\n') + 1),
              "▶️ [CAPTURE] Capture resumed: 2048 MB free on the disk of " + home_.dataFolder().string() + "\n");
    EXPECT_NE(resumed.find("📸 [CAPTURE] Screenshot capture started"), std::string::npos);
    ASSERT_EQ(gates_.size(), gatesBefore + 2);
    EXPECT_TRUE(gates_.back().open);
    EXPECT_TRUE(monitor().captureGate().open);
}

// Not knowing the free space is no reason to stop monitoring.
TEST_F(DiskFloor, AFreeSpaceThatCannotBeReadLetsTheCaptureRun) {
    disk_->available = Error("free space of /nowhere: No such file or directory");
    const std::string output = printed([&] { monitor().CaptureActivity(); });
    EXPECT_EQ(output.find("[CAPTURE] Capture paused"), std::string::npos);
    EXPECT_EQ(screenshotFiles(), 1u);
}

TEST(DiskFloorSetting, IsFiveHundredMebibytesUnlessSetInMebibytes) {
    {
        test::ScopedEnv unset("QV_DISK_FLOOR_MB", std::nullopt);
        EXPECT_EQ(diskFloorInForce(), 500 * kMebibyte);
    }
    test::ScopedEnv set("QV_DISK_FLOOR_MB", "1.5");
    EXPECT_EQ(diskFloorInForce(), 3 * kMebibyte / 2);
}

}  // namespace
}  // namespace qv::monitor
