/*
 * Builds a log recorder over test doubles before each test and takes it apart afterwards. SetUp
 * creates the folders for drives C and D, makes the capture control and builds the context, then
 * the recorder on top of it. The fixture passes itself in as the playback hooks, so list
 * refreshes, loads and player closes end up in counters and lists that a test can read. The wave
 * input and the message box presenter are swapped for the whole program, so TearDown has to put
 * the previous ones back.
 */
#include "tests/logger/LoggerFixture.h"

#include "library/catalog/LogCatalog.h"
#include "tests/support/EventLoop.h"
#include "tests/support/ServerRegistration.h"

#include <QCoreApplication>
#include <QTimer>

#include <fstream>

void LoggerFixture::SetUp()
{
    ASSERT_TRUE(dir_.isValid());
    ASSERT_EQ(testsupport::registerServer(PELTAVOX_LIBRARY, dir_.filePath("data").toStdString()), "");

    previousDevice_ = wavein::setWaveInputForTesting(&device_);
    for (char letter : {'C', 'D'}) {
        std::filesystem::create_directories(logFolder(letter));
        drives_.setDrive(letter, {folderOf(letter), drives::DriveFixed, drives::DiskSpace{1'000'000'000, 2'000'000'000}});
    }
    control_ = std::make_unique<logger::CaptureControl>();
    ASSERT_TRUE(control_->isCreated()) << control_->why();
    ctx_ = std::make_unique<logger::LoggerContext>(logger::LoggerContext{
        state_, store_, drives_, clock_, *control_, nullptr, this, [this] {
            QCoreApplication::processEvents();
            if (onYield_)
                onYield_();
        }});
    recorder_ = std::make_unique<logger::LogRecorder>(*ctx_);
    previousPresenter_ = ui::setMessageBoxPresenter([this](const ui::MessageBoxRequest& r) {
        boxes_.push_back(r);
        if (onBox_)
            onBox_();
        return ui::MessageResult::Ok;
    });
    state_.goodDrives = {"C:"};
    state_.reserve = 10;
    state_.maxTime = 60;
    state_.autoDelete = 1;
}

void LoggerFixture::TearDown()
{
    // The recorder was built on the context, so it goes first; the panel pointer is cleared before
    // the panel it points to is destroyed.
    recorder_.reset();
    // A failed assertion in SetUp can leave no context, and googletest still runs TearDown.
    if (ctx_)
        ctx_->panel = nullptr;
    panel_.reset();
    control_.reset();
    processEvents();
    ui::setMessageBoxPresenter(previousPresenter_);
    wavein::setWaveInputForTesting(previousDevice_);
}

void LoggerFixture::attachPanel()
{
    panel_ = std::make_unique<logger::RecordPanel>(state_, nullptr);
    panel_->show();
    ctx_->panel = panel_.get();
}

bool LoggerFixture::rescanLogList()
{
    ++refreshes_;
    listed_ = library::BuildLogCatalog(state_, drives_);
    return listed_;
}

void LoggerFixture::loadSelectedLog(bool startPlaying)
{
    loads_.push_back(startPlaying);
    // An empty list loads nothing: the player keeps what it holds.
    if (listed_ && !state_.logCatalog.empty())
        playerHolds_ = state_.logCatalog.back().path;
}

void LoggerFixture::closePlayer()
{
    ++playerCloses_;
    playerHolds_.clear();
}

std::filesystem::path LoggerFixture::folderOf(char letter) const
{
    return std::filesystem::path(dir_.path().toStdString()) / std::string(1, letter);
}

std::vector<std::string> LoggerFixture::logFiles(char letter) const
{
    std::vector<std::string> names;
    std::error_code error;
    // With an error code passed in, a missing folder gives an empty range instead of an exception.
    for (const auto& entry : std::filesystem::directory_iterator(logFolder(letter), error))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

void LoggerFixture::makeLog(char letter, const std::string& name, std::size_t bytes)
{
    std::filesystem::create_directories(logFolder(letter));
    std::string noise(bytes, '\0');
    // The seed must not be zero: a xorshift of zero stays zero and would fill the log with equal
    // bytes.
    std::uint32_t x = 2463534242u;
    for (char& c : noise) {
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        c = static_cast<char>(x);
    }
    std::ofstream(logFolder(letter) / name, std::ios::binary) << noise;
}

void LoggerFixture::passSecond()
{
    clock_.advance(1000);
    if (recorder_->secondTimer()->isActive()) {
        recorder_->secondTimer()->start(0);
        processEvents();
    }
}

void LoggerFixture::processEvents(int forMs)
{
    testsupport::runFor(forMs);
}
