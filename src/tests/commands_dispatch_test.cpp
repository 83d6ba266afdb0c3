// Dispatching invocations: exact names, sync replies before invoke returns, async tasks and their
// jobs on the pool for blocking work, abnormal ends, and one reply per invocation under load.

#include "src/commands/dispatch.hpp"
#include "src/tests/commands_support.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

namespace lumo::commands::test {
namespace {

// A gate the test opens; jobs wait at it.
struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    bool open = false;
    int waiting = 0;

    void pass() {
        std::unique_lock lock(mutex);
        ++waiting;
        changed.notify_all();
        changed.wait(lock, [&] { return open; });
    }
    bool wait_waiting(int n) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, reply_timeout, [&] { return waiting >= n; });
    }
    void release() {
        std::lock_guard lock(mutex);
        open = true;
        changed.notify_all();
    }
};

Gate gate;

Result<std::string> wait_at_gate(Call& call, const Arguments&) {
    auto done = call.runtime.run_blocking([] {
        gate.pass();
        return std::string("\"passed\"");
    });
    if (!done) return std::unexpected(std::move(done.error()));
    return *done;
}

Result<std::string> job_throws(Call& call, const Arguments&) {
    auto done = call.runtime.run_blocking([]() -> int { throw std::runtime_error("boom"); });
    if (!done) return std::unexpected(std::move(done.error()));
    return std::string("1");
}

Result<std::string> body_throws(Call&, const Arguments&) { throw std::length_error("too long"); }

Result<std::string> echo_on_pool(Call& call, const Arguments& args) {
    const std::uint64_t n = args.get<std::uint64_t>(0);
    return call.runtime.run_blocking([n] { return std::to_string(n); });
}

Result<std::string> echo_window(Call& call, const Arguments&) { return "\"" + std::string(call.window) + "\""; }

CommandRow test_row(std::string_view name, ExecKind kind, std::initializer_list<ArgSpec> args = {}) {
    CommandRow row;
    row.name = name;
    for (const auto& a : args) row.arg_slots[row.arg_count++] = a;
    row.reply = "test";
    row.kind = kind;
    return row;
}

TEST(CommandsDispatch, UnknownNamesAreRefusedAsSentAndNothingElseHappens) {
    CommandsApp app;
    using namespace std::string_view_literals;
    std::vector<std::string_view> names = {"Seek"sv, "seek_"sv, ""sv, "get_status "sv, "GET_STATUS"sv,
                                           "a name of the page that is far longer than any"sv};
    // A row of the table whose body has not been attached answers as unknown too.
    for (const auto& row : command_table()) {
        if (find_body(row.name) == nullptr) {
            names.push_back(row.name);
            break;
        }
    }
    for (const auto name : names) {
        Replies replies;
        EXPECT_FALSE(invoke(app.fake.app, app.runtime, name, "{\"ms\":5}", "main", replies.make()));
        ASSERT_EQ(replies.answers().size(), 1u) << name;
        EXPECT_EQ(replies.answers()[0], rejected("Command " + std::string(name) + " not found"));
    }
    EXPECT_FALSE(app.fake.running());
    EXPECT_TRUE(app.fake.host->emitted().empty());
}

// The page calls all eighty-three names: none of them may answer as unknown.
TEST(CommandsDispatch, EveryCommandOfTheTableHasItsBody) {
    std::string missing;
    for (const auto& row : command_table()) {
        if (find_body(row.name) == nullptr) missing += std::string(row.name) + " ";
    }
    EXPECT_EQ(command_table().size(), 83u);
    EXPECT_EQ(missing, "");
}

TEST(CommandsDispatch, SyncRepliesBeforeInvokeReturnsAndAsyncWhileOthersRun) {
    CommandsApp app;
    static const CommandRow waits = test_row("test_wait", ExecKind::async_pool);
    static const CommandRow window = test_row("test_window", ExecKind::sync);

    Replies slow;
    dispatch(waits, wait_at_gate, app.fake.app, app.runtime, "{}", "main", slow.make());
    ASSERT_TRUE(gate.wait_waiting(1));

    // The async command waits on its job; a later sync command is answered meanwhile, at once.
    Replies quick;
    EXPECT_TRUE(invoke(app.fake.app, app.runtime, "get_status", "{}", "main", quick.make()));
    EXPECT_EQ(quick.answers(), std::vector<Answer>{resolved("null")});
    Replies labelled;
    dispatch(window, echo_window, app.fake.app, app.runtime, "{}", "settings", labelled.make());
    EXPECT_EQ(labelled.answers(), std::vector<Answer>{resolved("\"settings\"")});
    EXPECT_TRUE(slow.answers().empty());

    gate.release();
    ASSERT_TRUE(slow.wait_count(1));
    EXPECT_EQ(slow.answers(), std::vector<Answer>{resolved("\"passed\"")});
}

TEST(CommandsDispatch, AbnormalEndsAndRefusedArgumentsStillReplyOnce) {
    CommandsApp app;
    static const CommandRow throws_in_job = test_row("test_job_throws", ExecKind::async_pool);
    static const CommandRow throws_in_sync = test_row("test_throws", ExecKind::sync);
    static const CommandRow throws_in_task = test_row("test_task_throws", ExecKind::async);
    static const CommandRow needs_n = test_row("test_echo", ExecKind::async_pool, {{"n", ArgType::u64}});

    const struct {
        const CommandRow* row;
        Body body;
        const char* args;
        Answer answer;
    } cases[] = {
        {&throws_in_job, job_throws, "{}", rejected("后台任务异常结束: boom")},
        {&throws_in_sync, body_throws, "{}", rejected("后台任务异常结束: too long")},
        {&throws_in_task, body_throws, "{}", rejected("后台任务异常结束: too long")},
        {&needs_n, echo_on_pool, "{\"n\":-3}",
         rejected("invalid args `n` for command `test_echo`: -3 is not an integer from 0 to 18446744073709551615")},
        {&needs_n, echo_on_pool, "{}", rejected("invalid args `n` for command `test_echo`: command test_echo missing required key n")},
        {&needs_n, echo_on_pool, "{\"n\":7}", resolved("7")},
    };
    for (const auto& c : cases) {
        Replies replies;
        dispatch(*c.row, c.body, app.fake.app, app.runtime, c.args, "main", replies.make());
        ASSERT_TRUE(replies.wait_count(1)) << c.row->name;
        EXPECT_EQ(replies.answers(), std::vector<Answer>{c.answer}) << c.row->name << " " << c.args;
    }
}

TEST(CommandsDispatch, HundredConcurrentAsyncInvocationsEachReplyOnce) {
    Replies replies;
    {
        CommandsApp app;
        static const CommandRow echo = test_row("test_echo", ExecKind::async_pool, {{"n", ArgType::u64}});
        std::vector<std::jthread> callers;
        for (int t = 0; t < 4; ++t) {
            callers.emplace_back([&, t] {
                for (int i = t; i < 100; i += 4) {
                    dispatch(echo, echo_on_pool, app.fake.app, app.runtime, "{\"n\":" + std::to_string(i) + "}", "main",
                             replies.make());
                }
            });
        }
        callers.clear();
        ASSERT_TRUE(replies.wait_count(100));
        EXPECT_LE(app.runtime.task_pool().threads_started(), Runtime::default_task_workers);
    }
    // The run time is joined: no answer can still come.
    const auto answers = replies.answers();
    ASSERT_EQ(answers.size(), 100u);
    std::set<std::string> texts;
    for (const auto& a : answers) {
        EXPECT_TRUE(a.ok) << a.text;
        texts.insert(a.text);
    }
    EXPECT_EQ(texts.size(), 100u);
    EXPECT_TRUE(texts.contains("0") && texts.contains("99"));
}

TEST(CommandsDispatch, AReplyAnswersOnlyOnce) {
    Replies replies;
    Reply reply = replies.make();
    Reply copy = reply;
    reply.resolve("1");
    copy.reject("late");
    reply.resolve("2");
    EXPECT_TRUE(copy.given());
    EXPECT_EQ(replies.answers(), std::vector<Answer>{resolved("1")});
}

} // namespace
} // namespace lumo::commands::test
