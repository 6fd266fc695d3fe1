// The notification centre: who is told, in which order, and what removal does, also from inside
// a delivery.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <tirel/platform/foundation/NotificationCenter.h>

using tirel::platform::Notification;
using tirel::platform::NotificationCenter;
using tirel::platform::Value;

namespace {

// Distinct addresses to stand for observers and senders.
const int kObserverA = 1, kObserverB = 2, kSenderX = 3, kSenderY = 4;

// Each test gets a fresh fixture, so the centre starts with no registrations and calls_ starts
// empty. Handlers made by record() write into calls_ through this, which holds because centre and
// list live in the same fixture object.
class NotificationCenterTest : public ::testing::Test {
protected:
    // A handler that records "label:name:object" for each delivery.
    NotificationCenter::Handler record(const std::string& label) {
        // The label is captured by value because the handler is stored in the centre and runs long
        // after the argument of record() is gone.
        return [this, label](const Notification& note) {
            // An object that is not a text, or is not given at all, is written as "-". So
            // post("N") recorded under label B reads "B:N:-".
            std::string object = note.object.text() ? *note.object.text() : "-";
            calls_.push_back(label + ":" + note.name + ":" + object);
        };
    }

    NotificationCenter center_;
    std::vector<std::string> calls_;
};

TEST_F(NotificationCenterTest, DeliversByNameAndSender) {
    // The same observer registers twice for one name. These are two separate registrations, and a
    // post from sender X reaches both, in the order they were added.
    center_.addObserver(&kObserverA, "TirelLogin", nullptr, record("any sender"));
    center_.addObserver(&kObserverA, "TirelLogin", &kSenderX, record("from X"));
    center_.addObserver(&kObserverB, "TirelPay", nullptr, record("pay"));

    struct Post {
        std::string name;
        const void* sender;
        std::vector<std::string> expected;
    };
    // A null sender in a post matches just the registration that accepts any sender. A null sender
    // in a registration is the wildcard; in a post it is simply a sender that is not X.
    const std::vector<Post> posts = {
        {"TirelLogin", &kSenderX, {"any sender:TirelLogin:o", "from X:TirelLogin:o"}},
        {"TirelLogin", &kSenderY, {"any sender:TirelLogin:o"}},
        {"TirelLogin", nullptr, {"any sender:TirelLogin:o"}},
        {"TirelPay", &kSenderX, {"pay:TirelPay:o"}},
        {"tirellogin", &kSenderX, {}},  // names match exactly
        {"", nullptr, {}},
    };
    for (const auto& [name, sender, expected] : posts) {
        SCOPED_TRACE(name);
        // The registrations stay for the whole loop; only the record is emptied, so each row is
        // judged by its own deliveries.
        calls_.clear();
        center_.post(name, Value("o"), sender);
        EXPECT_EQ(calls_, expected);
    }
}

TEST_F(NotificationCenterTest, PassesTheObjectAndSenderThrough) {
    Notification seen;
    // The handler copies the whole notification out, since the reference it receives is only known
    // to be good during the call.
    center_.addObserver(&kObserverA, "TirelError", nullptr, [&](const Notification& note) { seen = note; });
    center_.post("TirelError", Value::dict({{"code", 7}}), &kSenderX);
    EXPECT_EQ(seen.name, "TirelError");
    EXPECT_EQ(seen.object, Value::dict({{"code", 7}}));
    EXPECT_EQ(seen.sender, &kSenderX);
}

TEST_F(NotificationCenterTest, RemovesByTokenOrByObserver) {
    // Observer A holds two registrations, for N and for M. Removing by token must take the first
    // and leave the second, which the "A2:M:-" below shows.
    auto first = center_.addObserver(&kObserverA, "N", nullptr, record("A1"));
    center_.addObserver(&kObserverA, "M", nullptr, record("A2"));
    center_.addObserver(&kObserverB, "N", nullptr, record("B"));

    center_.removeObserver(first);
    center_.removeObserver(first);  // a second time changes nothing
    center_.post("N");
    center_.post("M");
    EXPECT_EQ(calls_, (std::vector<std::string>{"B:N:-", "A2:M:-"}));

    calls_.clear();
    // Removal by address takes whatever the observer still has under any name. After it, posting M
    // reaches nobody, while B still hears N.
    center_.removeObserver(&kObserverA);
    center_.removeObserver(&kObserverA);
    center_.post("N");
    center_.post("M");
    EXPECT_EQ(calls_, (std::vector<std::string>{"B:N:-"}));
}

TEST_F(NotificationCenterTest, DeliversSynchronouslyInRegistrationOrder) {
    // The nested post makes the order visible: if delivery were queued, "inner:inner:-" would come
    // after "first, after inner" instead of between the two texts of the first handler.
    center_.addObserver(&kObserverA, "outer", nullptr, [&](const Notification&) {
        calls_.push_back("first");
        center_.post("inner");  // delivered before post() returns, before the second observer
        calls_.push_back("first, after inner");
    });
    center_.addObserver(&kObserverB, "inner", nullptr, record("inner"));
    center_.addObserver(&kObserverB, "outer", nullptr, record("second"));
    center_.post("outer");
    EXPECT_EQ(calls_, (std::vector<std::string>{"first", "inner:inner:-", "first, after inner", "second:outer:-"}));
}

// An observer removing itself destroys its own registration while its handler runs: the
// handler and what it holds must stay alive until it returns (AddressSanitizer checks).
TEST_F(NotificationCenterTest, AnObserverMayRemoveItselfWhileBeingNotified) {
    enum class Removal { ByToken, ByObserver };
    for (Removal removal : {Removal::ByToken, Removal::ByObserver}) {
        SCOPED_TRACE(static_cast<int>(removal));
        NotificationCenter center;
        std::vector<std::string> calls;
        // The handler captures token by reference, because its value exists only once addObserver
        // has returned. It is read at the first post, when it has been assigned.
        NotificationCenter::Token token = 0;
        auto held = std::make_shared<std::string>("held by the handler");
        token = center.addObserver(&kObserverA, "N", nullptr, [&, held](const Notification&) {
            if (removal == Removal::ByToken)
                center.removeObserver(token);
            else
                center.removeObserver(&kObserverA);
            calls.push_back(*held);  // still alive after its registration is gone
        });
        center.addObserver(&kObserverB, "N", nullptr, [&](const Notification&) { calls.push_back("B"); });
        // After this the handler's own copy is the sole owner of the text. Were the handler
        // destroyed along with its registration, the read of *held after the removal would touch
        // freed memory.
        held.reset();

        // The first post gives the held text and then B, so a removal in mid-delivery does not
        // make the centre skip the next observer. The second post reaches B alone.
        center.post("N");
        center.post("N");
        EXPECT_EQ(calls, (std::vector<std::string>{"held by the handler", "B", "B"}));
    }
}

TEST_F(NotificationCenterTest, ChangesDuringADeliveryApplyToTheRestOfIt) {
    // Captured by reference and still 0 at that moment; it receives the real token before the
    // first post.
    NotificationCenter::Token later = 0;
    center_.addObserver(&kObserverA, "N", nullptr, [&](const Notification&) {
        calls_.push_back("A");
        center_.removeObserver(later);                                   // not called any more
        center_.addObserver(&kObserverA, "N", nullptr, record("added"));  // from the next post on
    });
    later = center_.addObserver(&kObserverB, "N", nullptr, record("later"));

    center_.post("N");
    EXPECT_EQ(calls_, (std::vector<std::string>{"A"}));
    calls_.clear();
    // The handler runs again and registers one more "added", which is too late for this round.
    // Only the one from the first post is delivered, hence a single "added:N:-".
    center_.post("N");
    EXPECT_EQ(calls_, (std::vector<std::string>{"A", "added:N:-"}));
}

}  // namespace
