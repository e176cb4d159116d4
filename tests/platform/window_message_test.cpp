/*
 * Tests for posting messages to registered windows. RegisterWindow ties a MessageSink to a handle,
 * and PostMessageToWindow hands an id, a wparam and an owned, typed Payload to that sink. The
 * Counted record tallies live payloads, and the fixture fails any test that leaves one behind. The
 * tests cover exact delivery, typed extraction, message-map dispatch, posts to missing handles,
 * handle uniqueness, per-sender order under concurrency, an unregister racing an Enqueue that is
 * still running, and the MessageQueueSink helper.
 */
#include "platform/window_message.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>
#include <vector>

#include "tests/support/message_queue_sink.h"

namespace platform {
namespace {

using support::MessageQueueSink;

// A Wait that reaches this bound returns no message, and the caller's ASSERT fails instead of
// hanging.
constexpr uint32_t kLongWaitMs = 5000;

// A record whose frees are counted, so a lost or doubly freed payload shows.
struct Counted {
    // An atomic, because ConcurrentSendersKeepTheirOwnOrder creates and frees records on many
    // threads. SetUp zeroes it and TearDown requires it to be zero again.
    static inline std::atomic<int> alive{0};
    int sender;
    int sequence;
    Counted(int s, int q) : sender(s), sequence(q) { ++alive; }
    ~Counted() { --alive; }
};

// Each call adds one to Counted::alive until the payload, or whatever takes the record out of it,
// is destroyed.
Payload CountedPayload(int sender, int sequence) {
    return MakePayload(std::make_unique<Counted>(sender, sequence));
}

class WindowMessageTest : public ::testing::Test {
protected:
    void SetUp() override { Counted::alive = 0; }
    // A record ends when its message is dropped, when a failed post frees it, or when a taken
    // unique_ptr goes out of scope.
    void TearDown() override { EXPECT_EQ(Counted::alive.load(), 0) << "payload leaked"; }
};

TEST_F(WindowMessageTest, DeliversIdParameterAndPayloadUnchanged) {
    MessageQueueSink sink;
    const WindowHandle window = RegisterWindow(&sink);
    ASSERT_NE(window, kNoWindow);
    auto record = std::make_unique<Counted>(3, 4);
    const Counted* sent = record.get();
    // 0xFFFFFFFF checks that all 32 bits of wparam arrive.
    ASSERT_TRUE(PostMessageToWindow(window, 1026, 0xFFFFFFFFu, MakePayload(std::move(record))));
    auto m = sink.Wait(kLongWaitMs);
    ASSERT_TRUE(m.has_value());
    EXPECT_EQ(m->id, 1026u);
    EXPECT_EQ(m->wparam, 0xFFFFFFFFu);
    // Equal pointers show that the record was moved through the queue rather than rebuilt.
    EXPECT_EQ(m->payload.Get<Counted>(), sent);
    // Exactly one message arrives for one post.
    EXPECT_FALSE(sink.TryTake().has_value());
    UnregisterWindow(window);
}

// A record is handed out only as the type it was posted as: asked for as another, it stays
// where it is and is freed with its message.
TEST_F(WindowMessageTest, ARecordIsTakenOnlyAsItsOwnType) {
    Payload payload = CountedPayload(1, 2);
    // Asking for the wrong type yields null and leaves the record in place, as the check that
    // follows shows.
    EXPECT_EQ(payload.Get<int>(), nullptr);
    EXPECT_EQ(payload.Take<int>(), nullptr);
    ASSERT_TRUE(payload);
    std::unique_ptr<Counted> taken = payload.Take<Counted>();
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(taken->sequence, 2);
    EXPECT_FALSE(payload);
    // Once the record has been taken out, a second Take finds nothing.
    EXPECT_EQ(payload.Take<Counted>(), nullptr);
    EXPECT_FALSE(NoPayload());
    { Payload other = CountedPayload(3, 4); }
    // Record (3,4) was freed at the end of its block, so only `taken` is alive here. It is freed
    // before TearDown checks the count.
    EXPECT_EQ(Counted::alive.load(), 1);  // the one taken out
}

// A message number that declares its record: the handler of its map line gets the wparam and
// the record; another number passes on, and a record of another type reaches nobody.
TEST_F(WindowMessageTest, AMessageMapLineHandsOverTheDeclaredRecord) {
    // Binds message number 1030 to the record type Counted.
    constexpr MessageOf<Counted> kCounted{1030};
    MessageQueueSink sink;
    const WindowHandle window = RegisterWindow(&sink);
    ASSERT_TRUE(PostMessageToWindow(window, kCounted, 7, std::make_unique<Counted>(5, 6)));
    // Posted under the same number but with an int payload, so the number matches while the type
    // does not.
    ASSERT_TRUE(PostMessageToWindow(window, kCounted.id, 8, MakePayload(std::make_unique<int>(1))));
    std::vector<int> handled;
    const auto handler = [&](uint32_t wparam, std::unique_ptr<Counted> record) {
        handled.push_back(static_cast<int>(wparam) * 100 + record->sequence);
    };
    auto first = sink.Wait(kLongWaitMs);
    ASSERT_TRUE(first.has_value());
    // A map line for another number returns false, and the handler is not called.
    EXPECT_FALSE(HandleMessage(*first, MessageOf<Counted>{1031}, handler));
    EXPECT_TRUE(HandleMessage(*first, kCounted, handler));
    auto second = sink.Wait(kLongWaitMs);
    ASSERT_TRUE(second.has_value());
    // The number matches, so this returns true, but the int is not handed to a Counted handler.
    EXPECT_TRUE(HandleMessage(*second, kCounted, handler));
    // 706 is wparam 7 × 100 plus sequence 6, so only the first message reached the handler.
    EXPECT_EQ(handled, std::vector<int>{706});
    EXPECT_TRUE(second->payload);  // the int stays with its message
    UnregisterWindow(window);
}

TEST_F(WindowMessageTest, PostToAMissingWindowFailsAndFreesThePayload) {
    MessageQueueSink sink;
    const WindowHandle gone = RegisterWindow(&sink);
    UnregisterWindow(gone);
    // Three kinds of missing handle: the empty handle, an unregistered one, and one never issued.
    for (WindowHandle window : {kNoWindow, gone, gone + 1000}) {
        EXPECT_FALSE(PostMessageToWindow(window, 1025, 1, CountedPayload(0, 0)));
        // A refused post frees its payload at once rather than holding it.
        EXPECT_EQ(Counted::alive.load(), 0) << "window " << window;
    }
    EXPECT_EQ(sink.Size(), 0u);
    UnregisterWindow(gone);  // twice is harmless
    // A null sink is refused with kNoWindow.
    EXPECT_EQ(RegisterWindow(nullptr), kNoWindow);
}

TEST_F(WindowMessageTest, HandlesAreNotReusedAndWindowsStaySeparate) {
    MessageQueueSink a, b;
    const WindowHandle ha = RegisterWindow(&a);
    const WindowHandle hb = RegisterWindow(&b);
    EXPECT_NE(ha, hb);
    ASSERT_TRUE(PostMessageToWindow(hb, 1, 0, NoPayload()));
    EXPECT_EQ(a.Size(), 0u);
    EXPECT_EQ(b.Size(), 1u);
    UnregisterWindow(ha);
    MessageQueueSink c;
    const WindowHandle hc = RegisterWindow(&c);
    // A freed handle is not given out again, so the stale ha cannot reach sink c.
    EXPECT_NE(hc, ha);
    EXPECT_FALSE(PostMessageToWindow(ha, 1, 0, NoPayload()));
    EXPECT_EQ(c.Size(), 0u);
    UnregisterWindow(hb);
    UnregisterWindow(hc);
}

TEST_F(WindowMessageTest, ConcurrentSendersKeepTheirOwnOrder) {
    constexpr int kSenders = 16;
    constexpr int kEach = 2000;
    MessageQueueSink sink;
    const WindowHandle window = RegisterWindow(&sink);
    std::vector<std::thread> senders;
    for (int s = 0; s < kSenders; ++s) {
        senders.emplace_back([window, s] {
            for (int q = 0; q < kEach; ++q) {
                // Each sender posts its own sequence numbers 0 to 1999, with wparam set to its
                // sender index.
                ASSERT_TRUE(PostMessageToWindow(window, 1025, s, CountedPayload(s, q)));
            }
        });
    }
    // next[s] is the sequence expected next from sender s. Senders may interleave, but each one's
    // messages must arrive in order.
    std::vector<int> next(kSenders, 0);
    // 16 × 2000 = 32000 messages in all.
    for (int received = 0; received < kSenders * kEach; ++received) {
        auto m = sink.Wait(kLongWaitMs);
        ASSERT_TRUE(m.has_value()) << "after " << received << " messages";
        const Counted* c = m->payload.Get<Counted>();
        ASSERT_NE(c, nullptr);
        ASSERT_EQ(static_cast<int>(m->wparam), c->sender);
        ASSERT_EQ(c->sequence, next[c->sender]) << "sender " << c->sender;
        ++next[c->sender];
    }
    // Joined only after draining, so the senders are never left blocked.
    for (auto& t : senders) t.join();
    EXPECT_EQ(sink.Size(), 0u);
    UnregisterWindow(window);
}

// A sink that holds the first Enqueue until released, to catch an unregister that returns while
// a post is still inside the sink.
class GatedSink : public MessageSink {
public:
    std::promise<void> entered;
    std::shared_future<void> release;
    std::atomic<bool> first{true};
    std::atomic<int> delivered{0};

    // The first call signals entered and then blocks until release is set. Later calls are counted
    // straight away.
    void Enqueue(WindowMessage) override {
        if (first.exchange(false)) {
            entered.set_value();
            release.wait();
        }
        ++delivered;
    }
};

TEST_F(WindowMessageTest, UnregisterWaitsForAPostInProgressAndLaterPostsFail) {
    std::promise<void> gate;
    auto sink = std::make_unique<GatedSink>();
    sink->release = gate.get_future().share();
    const WindowHandle window = RegisterWindow(sink.get());

    std::thread poster(
        [&] { EXPECT_TRUE(PostMessageToWindow(window, 1, 0, CountedPayload(0, 0))); });
    // From here the poster is blocked inside Enqueue.
    sink->entered.get_future().wait();

    std::atomic<bool> unregistered{false};
    std::thread closer([&] {
        UnregisterWindow(window);
        unregistered = true;
    });
    // Once the close has begun, new posts are refused at once while the first is still inside.
    int accepted = 1;
    while (PostMessageToWindow(window, 1, 0, CountedPayload(1, accepted))) ++accepted;
    // Gives an early-returning UnregisterWindow time to show up in the flag.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(unregistered.load()) << "unregister returned while Enqueue was running";
    gate.set_value();
    closer.join();
    poster.join();
    EXPECT_TRUE(unregistered.load());
    // Every accepted post reached the sink, and nothing refused did.
    EXPECT_EQ(sink->delivered.load(), accepted);
    sink.reset();  // safe now: nothing can reach it
    // The handle stays dead after unregistration.
    EXPECT_FALSE(PostMessageToWindow(window, 1, 0, CountedPayload(2, 0)));
}

TEST(MessageQueueSink, WaitTimesOutOnAnEmptyQueueAndKeepsFifoOrder) {
    MessageQueueSink sink;
    // On an empty queue, Wait returns nothing after its 20 ms timeout.
    EXPECT_FALSE(sink.Wait(20).has_value());
    sink.Enqueue({1, 10, NoPayload()});
    sink.Enqueue({2, 20, NoPayload()});
    EXPECT_EQ(sink.Size(), 2u);
    // Wait(0) returns a message that is already queued, oldest first.
    EXPECT_EQ(sink.Wait(0)->id, 1u);
    EXPECT_EQ(sink.TryTake()->id, 2u);
    EXPECT_FALSE(sink.TryTake().has_value());
}

TEST(MessageQueueSink, WaitWakesWhenAMessageArrives) {
    MessageQueueSink sink;
    std::thread late([&] {
        // The delay lets Wait start blocking before the message arrives.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        sink.Enqueue({7, 0, NoPayload()});
    });
    auto m = sink.Wait(kLongWaitMs);
    late.join();
    ASSERT_TRUE(m.has_value());
    EXPECT_EQ(m->id, 7u);
}

}  // namespace
}  // namespace platform
