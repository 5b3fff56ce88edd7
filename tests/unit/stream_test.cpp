// The launcher of streams: what it does next at which time, and what it makes of a program's words.
#include "stream/complaints.h"
#include "stream/pipeline.h"
#include "stream/repeats.h"
#include "stream/supervision.h"

#include <gtest/gtest.h>
#include <sstream>

using namespace stream;

namespace {

// A launcher whose child starts and ends in no time, at a time that is only a number.
struct Stage {
    Supervision supervision{.wanted = true};
    std::int64_t now = 0;

    // Goes on until something is to be done, and does it; Action::wait when nothing ever is.
    Action go() {
        while (true) {
            const Decision decision = decide(supervision, now);
            if (decision.action == Action::start)
                note_start(supervision, now);
            if (decision.action == Action::ask)
                note_request(supervision, now);
            supervision.killed |= decision.action == Action::kill;
            if (decision.action != Action::wait || !decision.until_ms)
                return decision.action;
            now = *decision.until_ms;
        }
    }

    // The time until the next start after a run that ended like that.
    std::int64_t pause_after(std::int64_t run_ms, Ending ending) {
        now += run_ms;
        note_end(supervision, now, ending);
        const std::int64_t ended = now;
        EXPECT_EQ(go(), Action::start);
        return now - ended;
    }
};

TEST(StreamLauncher, pauses_grow_with_faults_until_one_runs_long) {
    Stage stage;
    ASSERT_EQ(stage.go(), Action::start);
    for (const std::int64_t pause : {1000, 2000, 4000, 5000, 5000, 5000})
        EXPECT_EQ(stage.pause_after(9999, Ending::fault), pause);
    EXPECT_EQ(stage.pause_after(10'000, Ending::fault), 1000);
    stage.supervision.longest_pause_ms = 1500;
    EXPECT_EQ(stage.pause_after(10, Ending::fault), 1500);
    note_end(stage.supervision, stage.now, Ending::fault);
    note_other_command(stage.supervision); // what failed is no longer wanted
    EXPECT_EQ(decide(stage.supervision, stage.now).action, Action::start);
}

TEST(StreamLauncher, a_program_ended_from_outside_is_back_soon_but_not_in_a_busy_loop) {
    Stage stage;
    stage.go();
    for (const std::int64_t run_ms : {0, 999, 1000, 0, 0})
        EXPECT_LE(stage.pause_after(run_ms, Ending::outside), 300) << run_ms;
    EXPECT_EQ(stage.pause_after(0, Ending::outside), 1000);
    EXPECT_EQ(stage.pause_after(0, Ending::outside), 2000);
    EXPECT_LE(stage.pause_after(1000, Ending::outside), 300);
    for (int changes = 0; changes < 9; ++changes) { // somebody moves a slider
        note_change(stage.supervision, stage.now, false);
        EXPECT_LE(stage.pause_after(0, Ending::outside), 300);
    }
}

TEST(StreamLauncher, settings_come_to_rest_before_anything_starts_but_not_for_ever) {
    Stage stage;
    stage.go();
    stage.supervision.outdated = true;
    for (stage.now = 10'000; stage.now < 10'100; stage.now += 50)
        note_change(stage.supervision, stage.now, false);
    EXPECT_EQ(stage.go(), Action::ask);
    EXPECT_EQ(stage.now, 10'050 + 250);
    EXPECT_EQ(stage.pause_after(0, Ending::asked), 0);

    note_end(stage.supervision, stage.now, Ending::asked);
    note_change(stage.supervision, 20'000, false);
    for (stage.now = 20'100; decide(stage.supervision, stage.now).action != Action::start;
         stage.now += 100) {
        ASSERT_LT(stage.now, 22'000);
        note_change(stage.supervision, stage.now, false);
    }
    EXPECT_GE(stage.now, 21'000);
    for (const std::int64_t now : {22'000, 26'900}) // a slow writer is not overtaken
        note_change(stage.supervision, now, true);
    EXPECT_EQ(decide(stage.supervision, 31'899).action, Action::wait);
    EXPECT_TRUE(was_left_unfinished(stage.supervision, 31'900));
    note_change(stage.supervision, 31'000, false);
    EXPECT_EQ(decide(stage.supervision, 31'249).action, Action::wait);
    EXPECT_EQ(decide(stage.supervision, 31'250).action, Action::start);
    note_start(stage.supervision, stage.now = 32'000);
    stage.supervision.wanted = false;
    note_change(stage.supervision, stage.now, false);
    EXPECT_EQ(decide(stage.supervision, stage.now).action, Action::ask); // switched off: at once
}

TEST(StreamLauncher, what_does_not_end_is_killed_and_not_waited_for_for_ever) {
    Stage stage;
    stage.go();
    stage.supervision.complained_ms = stage.now = 5000;
    EXPECT_EQ(stage.go(), Action::ask);
    EXPECT_EQ(stage.now, 5300);
    EXPECT_TRUE(stage.supervision.hung);
    EXPECT_EQ(stage.go(), Action::kill);
    EXPECT_EQ(stage.now, 6000);
    EXPECT_EQ(stage.go(), Action::wait);
    stage.supervision.stopping = true;
    EXPECT_EQ(stage.go(), Action::leave);
    EXPECT_LT(stage.now, 6300);
}

TEST(StreamLauncher, the_cause_of_a_failure_is_found_in_what_a_program_says) {
    const std::string element = "ERROR: from element /GstPipeline:pipeline0/GstUDPSrc:udpsrc0: ";
    const std::string info = "\nAdditional debug info:\n../gst/udp/gstudpsrc.c(1795): open ():\n";
    const std::string preroll = "ERROR: pipeline doesn't want to preroll.\nFailed to set pipeline.";
    const std::vector<std::pair<std::string, std::string>> sayings{
        {element + "No resource." + info + "bind failed: in use\n" + preroll,
         "bind failed: in use (No resource.)"},
        {element + "Refused" + info + preroll, "Refused"},
        {element + "Refused" + info + "domain g-io-error-quark, code 32\n" + preroll, "Refused"},
        {element + "A" + info + "a\n" + element + "B" + info + "b", "A (a)"},
        {"WARNING: erroneous pipeline: no element \"x\"", "erroneous pipeline: no element \"x\""},
        {"ERROR: port 8554: Address already in use", "port 8554: Address already in use"},
        {"first\nlast\n\n", "last"},
        {"", ""},
    };
    for (const auto& [said, cause] : sayings) {
        Complaint complaint;
        std::istringstream lines(said);
        for (std::string line; std::getline(lines, line);)
            hear(complaint, line);
        EXPECT_EQ(cause_of(complaint), cause) << said;
        EXPECT_EQ(complaint.failed, said.find(": ") != std::string::npos) << said;
    }
}

TEST(StreamLauncher, a_cause_that_repeats_is_told_once_a_minute_with_its_count) {
    Told told;
    EXPECT_EQ(line_for(told, 0, "away", "in 1 s"), "away; in 1 s");
    for (const std::int64_t now : {1000, 3000, 59'999})
        EXPECT_EQ(line_for(told, now, "away", "in 5 s"), std::nullopt);
    EXPECT_EQ(line_for(told, 60'000, "away", "in 5 s"), "away; in 5 s (3 times more meanwhile)");
    EXPECT_EQ(line_for(told, 60'001, "busy", "in 5 s"), "busy; in 5 s");
    EXPECT_EQ(line_for(told, 60'002, "away", "in 5 s"), "away; in 5 s");
}

TEST(StreamLauncher, keys_and_passwords_are_masked_and_hosts_are_not) {
    const Words secrets =
        secrets_of({property("location", "rtmps://host.tv/app/k\"ey?auth=T0ken"), "port=3002",
                    property("uri", "rtsp://me:pass@cam:554/stream?id=hidden"), "path/of/none"});
    for (const std::string word : {"k\"ey", "T0ken", "pass", "hidden"})
        EXPECT_EQ(masked("at " + word + ", " + word, secrets), "at ***, ***") << word;
    for (const char* word : {"host.tv", "cam:554", "port=3002", "/stream", "of/none"})
        EXPECT_EQ(masked(word, secrets), word);
    EXPECT_EQ(masked("a rtsp://me:p@a/b, \"rtsp:/a:p@s@b:1\"", {}),
              "a rtsp://***@a/b, \"rtsp:/***@b:1\"");
}

} // namespace
