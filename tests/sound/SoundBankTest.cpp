// SPDX-License-Identifier: MIT
#include "sound/GmSound.h"
#include "sound/WrappedSample.h"
#include "sound/YMod.h"
#include "sound/modplayer/ModContext.h"
#include "sound/modplayer/ModPlayer.h"
#include "support/AllegroEnv.h"

#include "SoundFiles.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {
// Tests the sound bank and its module songs on real files, with Allegro's null drivers in place of
// a sound card. Setup gives each test fresh settings and an empty temporary folder for generated
// WAV and MOD images. A test then either puts paths into the settings and lets GmSound::createN
// load them, or calls loadSlot or YMod directly. Startup messages are captured and compared as
// text. Song settings and rendered audio are checked against a second ModContext driven by hand
// with the same values.
struct SoundBankTest : testing::Test {
    static void SetUpTestSuite() {
        ensureHeadlessAllegro();
        // The suite setup can run more than once in a process, for example with --gtest_repeat,
        // while the sound system is installed once. The flag is set after the assertion, so a
        // failed install is tried again.
        static bool soundInstalled = false;
        if (!soundInstalled) {
            ASSERT_EQ(install_sound(DIGI_NONE, MIDI_NONE, nullptr), 0);
            soundInstalled = true;
        }
    }
    void SetUp() override {
        settings = resetSettings();
        // The process id keeps test programs running side by side out of each other's folder.
        // Clearing it first drops what an earlier process with the same id may have left.
        dir = fs::temp_directory_path() / ("qb_sound_" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string file(const std::string& name, const std::vector<uint8_t>& data) {
        std::string path = (dir / name).string();
        writeFile(path, data);
        return path;
    }
    GmSettings* settings = nullptr;
    fs::path dir;
};
} // namespace

TEST_F(SoundBankTest, EverySoundMissingStillMakesABank) {
    for (int i = 0; i < 16; ++i)
        std::snprintf(settings->samplePath[i], 256, "%s/none%d.wav", dir.c_str(), i);
    testing::internal::CaptureStdout();
    GmSound* bank = GmSound::createN(DIGI_NONE);
    std::string out = testing::internal::GetCapturedStdout();
    ASSERT_NE(bank, nullptr);
    std::string expected;
    for (int i = 0; i < GmSound::kSlotCount; ++i)
        expected += "failed to open " + std::string(settings->samplePath[i]) + " \n";
    EXPECT_EQ(out, expected);
    // The range goes one past each end: -1 and 11 are no slots, 0 to 10 are empty ones, and
    // getSlot answers null for both. Playing an empty slot gives -3.
    for (int i = -1; i <= 11; ++i) {
        EXPECT_EQ(bank->getSlot(i), nullptr) << i;
        if (i >= 0 && i < 11) {
            EXPECT_EQ(bank->play(i, 0), -3) << i;
        }
        // The index is folded into 0 to 10 (-1 and 11 both become 0), so this covers adjusting
        // empty slots but not bad indexes.
        bank->adjust(i < 0 ? 0 : i % 11, 0);
    }
    bank->stopAll();
    bank->refresh();
    delete bank;
}

TEST_F(SoundBankTest, SlotsLoadByExtensionInAnyCase) {
    std::string wav = file("hit.wav", makeWav(2000));
    std::string song = file("tune.Xm", makeMod()); // a MOD image under an XM name fails as XM
    std::string mod = file("tune.MOD", makeMod());
    std::string modMixed = file("tune2.Mod", makeMod());
    std::string wavAsMod = file("fake.mod", makeWav(100));
    std::string noExt = file("plainwave", makeWav(100));
    std::string upperWav = file("SHOUT.WAV", makeWav(100));

    GmSound bank;
    ASSERT_EQ(bank.loadSlot(0, wav.c_str()), 0);
    // typeid on the dereferenced pointer gives the dynamic type, which tells a plain sample from a
    // YMod held through the same WrappedSample pointer.
    EXPECT_EQ(typeid(*bank.getSlot(0)->sample), typeid(WrappedSample));
    ASSERT_EQ(bank.loadSlot(1, mod.c_str()), 0);
    EXPECT_EQ(typeid(*bank.getSlot(1)->sample), typeid(YMod));
    ASSERT_EQ(bank.loadSlot(2, modMixed.c_str()), 0);
    EXPECT_EQ(typeid(*bank.getSlot(2)->sample), typeid(YMod));
    EXPECT_EQ(bank.loadSlot(3, wavAsMod.c_str()),
              -1); // routed to the module player, which refuses it
    EXPECT_EQ(bank.getSlot(3), nullptr);
    // Allegro's sample loader knows its formats by extension only.
    EXPECT_EQ(bank.loadSlot(4, noExt.c_str()), -1);
    EXPECT_EQ(bank.getSlot(4), nullptr);
    ASSERT_EQ(bank.loadSlot(5, upperWav.c_str()), 0);
    EXPECT_EQ(typeid(*bank.getSlot(5)->sample), typeid(WrappedSample));

    SoundSlot* slot = bank.getSlot(1);
    // A fresh slot starts at full volume, centred and at normal speed: Allegro counts volume and
    // pan from 0 to 255 and takes 1000 as the recorded frequency.
    EXPECT_EQ(slot->volume, 255);
    EXPECT_EQ(slot->pan, 128);
    EXPECT_EQ(slot->frequency, 1000);

    // Reloading a slot replaces its sound; a failed reload leaves it empty.
    EXPECT_EQ(bank.loadSlot(0, (dir / "missing.wav").c_str()), -1);
    EXPECT_EQ(bank.getSlot(0), nullptr);
    EXPECT_EQ(bank.loadSlot(11, wav.c_str()), -1);
}

// A pipe, a device or a folder where a sound file is expected is refused
// without being read: a pipe without a writer would block start-up.
TEST_F(SoundBankTest, OnlyRegularFilesAreLoaded) {
    const std::string fifo = (dir / "pipe.wav").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string fifoSong = (dir / "pipe.xm").string();
    ASSERT_EQ(::mkfifo(fifoSong.c_str(), 0600), 0);
    fs::create_directories(dir / "folder.xm");
    GmSound bank;
    testing::internal::CaptureStdout();
    for (const std::string& path : {fifo, fifoSong, (dir / "folder.xm").string(),
                                    std::string("/dev/zero.wav"), std::string("/dev/zero")}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(bank.loadSlot(0, path.c_str()), -1);
        EXPECT_EQ(bank.getSlot(0), nullptr);
    }
    testing::internal::GetCapturedStdout();
}

TEST_F(SoundBankTest, StartupLinesNameEachPath) {
    for (int i = 0; i < 16; ++i)
        std::snprintf(settings->samplePath[i], 256, "%s/none%d.wav", dir.c_str(), i);
    std::snprintf(settings->samplePath[0], 256, "%s", file("s0.wav", makeWav(500)).c_str());
    std::snprintf(settings->samplePath[5], 256, "%s", file("op.mod", makeMod()).c_str());
    testing::internal::CaptureStdout();
    GmSound* bank = GmSound::createN(DIGI_NONE);
    std::string out = testing::internal::GetCapturedStdout();
    ASSERT_NE(bank, nullptr);
    // rfind with position 0 can match only at the start, so this is a starts-with test: slot 0's
    // path comes first and slot 1's failure follows directly.
    EXPECT_EQ(out.rfind(std::string(settings->samplePath[0]) + " \nfailed to open ", 0), 0u);
    // The newline in front matters: a failure line has "failed to open " before the path and would
    // not match.
    EXPECT_NE(out.find("\n" + std::string(settings->samplePath[5]) + " \n"), std::string::npos);
    EXPECT_NE(bank->getSlot(0), nullptr);
    EXPECT_NE(bank->getSlot(5), nullptr);
    // A sample slot plays through a voice of the mixer with the slot's settings.
    SoundSlot* slot = bank->getSlot(0);
    slot->volume = 200;
    slot->pan = 30;
    slot->frequency = 1500;
    EXPECT_GE(bank->play(0, 0), 0);
    const WrappedSample* sound = slot->sample;
    EXPECT_EQ(sound->iVolume, 200);
    EXPECT_EQ(sound->iPan, 30);
    EXPECT_EQ(sound->iFrequency, 1500);
    EXPECT_EQ(sound->iLoop, 0);
    slot->volume = 90;
    // adjust brings the slot's new volume to the sound already started, and its second argument
    // turns the loop from 0 to -1.
    bank->adjust(0, -1);
    EXPECT_EQ(sound->iVolume, 90);
    EXPECT_EQ(sound->iLoop, -1);
    bank->stopAll();
    delete bank;
}

TEST_F(SoundBankTest, MusicLoadResults) {
    YMod m;
    std::string longPath(256, 'a');
    EXPECT_EQ(m.load(longPath.c_str()), -2);

    YMod missing;
    testing::internal::CaptureStdout();
    int result = missing.load((dir / "absent.xm").c_str());
    std::string out = testing::internal::GetCapturedStdout();
    // A failed open returns errno itself, and ENOENT is the 2 in the printed line. A path that is
    // too long or a file that holds no module gives -2 instead.
    EXPECT_EQ(result, ENOENT);
    EXPECT_EQ(out, "ERROR: 2 returned @ fopen_s(&fp, fn, \"rb\")\n");

    YMod notModule;
    EXPECT_EQ(notModule.load(file("noise.xm", makeWav(300)).c_str()), -2);

    EXPECT_EQ(YMod::createN((dir / "absent.xm").c_str()), nullptr);
    YMod* ok = YMod::createN(file("fine.mod", makeMod()).c_str());
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->mod->rate, 44100);
    EXPECT_EQ(ok->mod->loop, -1);
    EXPECT_EQ(ok->stream, nullptr);
    delete ok;
}

TEST_F(SoundBankTest, MusicAdjustSetsRateLoopAndVolume) {
    YMod* m = YMod::createN(file("fine.mod", makeMod()).c_str());
    ASSERT_NE(m, nullptr);
    ModContext* reference = MOD__Create();
    struct Case {
        int volume, frequency, loop, rate;
    } cases[] = {
        {255, 1000, -1, 44100}, {128, 2000, 0, 22050}, {0, 500, -1, 88200}, {64, 3, 0, 14700000}};
    // The expected rate is 44100 * 1000 / frequency. At 2000 the song is rendered at 22050, so
    // each frame covers twice as much song time and the song runs twice as fast for the same
    // number of frames. At 3 it is 44100000 / 3 = 14700000.
    for (const Case& c : cases) {
        m->adjust(c.volume, 17, c.frequency, c.loop);
        MOD__SetVolume(reference, c.volume);
        EXPECT_EQ(m->iVolume, c.volume);
        EXPECT_EQ(m->iPan, 17);
        EXPECT_EQ(m->iFrequency, c.frequency);
        EXPECT_EQ(m->iLoop, c.loop);
        EXPECT_EQ(m->mod->rate, c.rate);
        EXPECT_EQ(m->mod->loop, c.loop);
        EXPECT_EQ(m->mod->masterVolume, reference->masterVolume);
    }
    // A frequency that is not positive keeps the rate rather than dividing by it.
    m->adjust(255, 128, 0, -1);
    // Still the rate from the last case, so the order of the cases counts here.
    EXPECT_EQ(m->mod->rate, 14700000);
    MOD__Free(reference);
    delete m;
}

TEST_F(SoundBankTest, RefreshRendersTheSongIntoAStreamBuffer) {
    std::string path = file("fine.mod", makeMod());
    YMod* m = YMod::createN(path.c_str());
    ASSERT_NE(m, nullptr);
    // What the stream should receive: the same song rendered directly.
    ModContext* reference = MOD__Create();
    std::vector<uint8_t> image = makeMod();
    ASSERT_TRUE(MOD__Load(reference, image.data(), static_cast<int>(image.size())));
    MOD__SetRate(reference, 44100);
    MOD__SetLoop(reference, -1);
    MOD__SetVolume(reference, 255);
    MOD__SetAutoGain(reference, -1);
    MOD__Reset(reference);
    std::vector<uint16_t> expected(YMod::kStreamFrames * 2);
    ASSERT_TRUE(MOD__Render(reference, expected.data(), YMod::kStreamFrames));
    bool audible = false;
    // 0x8000 is silence in unsigned 16-bit audio. One other value is enough to show that the
    // comparison below is not between two silent buffers.
    for (uint16_t v : expected) audible |= v != 0x8000;
    EXPECT_TRUE(audible);

    // The null driver hands out stream buffers; play renders the first one.
    ASSERT_EQ(m->play(255, 128, 1000, -1), 0);
    ASSERT_NE(m->stream, nullptr);
    const uint16_t* played = static_cast<const uint16_t*>(m->stream->samp->data);
    bool found = false;
    size_t total = static_cast<size_t>(m->stream->len) * m->stream->bufcount * 2;
    // The test does not assume which buffer of the stream was filled first, so it compares each
    // stretch of 8192 stereo frames in turn. The factor 2 in the memcmp turns 16-bit values into
    // bytes.
    for (size_t start = 0; start + expected.size() <= total && !found; start += expected.size())
        found = std::memcmp(played + start, expected.data(), expected.size() * 2) == 0;
    EXPECT_TRUE(found) << "the first buffer of the stream holds the song's first 8192 frames";

    // Playing again does not rewind; stopping closes the stream and rewinds.
    int orderBefore = m->mod->order, rowBefore = m->mod->row;
    EXPECT_EQ(m->play(255, 128, 1000, -1), 0);
    // Order and row become one row number that must not fall. A row lasts 6 * 882 = 5292 frames,
    // so a buffer or two is far from the 64-row wrap that would make it fall.
    EXPECT_GE(m->mod->order * 64 + m->mod->row, orderBefore * 64 + rowBefore);
    // played points into the stream's buffer and must not be used after this call.
    m->stop();
    EXPECT_EQ(m->stream, nullptr);
    EXPECT_EQ(m->mod->order, 0);
    EXPECT_EQ(m->mod->row, 0);
    m->stop(); // stopping a stopped song is harmless
    MOD__Free(reference);
    delete m;
}
