// The patient simulator of a demo run: at a settable pace, patients place orders (some with a
// prescription photo), write to the pharmacy, accept or decline quotes and ask for returns.
#include "demo_names.h"
#include "service.h"

#include <chrono>

namespace selvaro::backend {

// Plays the patients of every pharmacy in rounds until stopping is set. A round pauses on the
// condition variable, copies the pharmacy ids out of the database, then gives each pharmacy one
// turn. A turn answers at most one confirmed order and may then order, write or ask for a return,
// all through runActionAsPatient. To end the loop without waiting out the pause, set the flag and
// notify cv.
void runSimulator(Service &s, std::atomic<bool> &stopping, std::mutex &m, std::condition_variable &cv)
{
    static const char *const texts[] = {"هل طلبي جاهز؟", "شكراً جزيلاً", "هل يوجد بديل لهذا الدواء؟",
                                        "أحتاج الدواء اليوم إن أمكن", "Is my order ready?"};
    uint32_t tick = 0;
    while (!stopping) {
        {
            // The lock ends with this block, so m is not held while actions run. The predicate
            // keeps a spurious wake-up from starting a round early.
            std::unique_lock lock(m);
            cv.wait_for(lock, std::chrono::milliseconds(static_cast<int64_t>(s.options.simulateSeconds * 1000)),
                        [&] { return stopping.load(); });
        }
        if (stopping)
            break;
        ++tick;
        std::vector<std::string> pharmacies;
        {
            auto guard = s.db.lock();
            Stmt st(s.db.handle(), "SELECT id FROM pharmacies ORDER BY rowid");
            while (st.step())
                pharmacies.push_back(st.text(0));
        }
        for (const std::string &pid : pharmacies) {
            try {
                // One draw settles the whole turn: r = 7 at tick 1 accepts a quote (7 % 3 = 1, 7 %
                // 5 = 2), then 8 % 6 = 2 orders quantity 2 without a prescription.
                const uint32_t r = static_cast<uint32_t>(randomInt(0, 1 << 30));
                // Patients answer the quotes they have.
                for (const json &o : allRecords(s.db, "order", pid)) {
                    if (o.value("status", "") == "confirmed" && r % 3 != 2) {
                        s.runActionAsPatient(pid, r % 5 == 0 ? "decline" : "accept", {{"orderId", o["id"]}});
                        break;
                    }
                }
                const uint32_t what = (r + tick) % 6;
                if (what <= 2) {
                    const auto &list = demo::medicines();
                    json items = json::array();
                    // Case 0 leaves the list empty but always sets the prescription flag, so no
                    // order goes out with neither.
                    if (what != 0)
                        items.push_back({{"name", list[r % list.size()].name}, {"quantity", 1 + r % 2}});
                    s.runActionAsPatient(pid, "order", {{"items", items}, {"prescription", what == 0 || r % 4 == 0}});
                } else if (what == 3) {
                    auto chats = allRecords(s.db, "chat", pid);
                    json body = {{"text", texts[r % 5]}};
                    if (!chats.empty() && r % 3)
                        body["chatId"] = chats[r % chats.size()]["id"];
                    s.runActionAsPatient(pid, "message", body);
                } else if (what == 4 && r % 4 == 0) {
                    // Returns come up only on even ticks, since r must be a multiple of 4 and r +
                    // tick must leave 4: r = 8 at tick 2 gives 10 % 6 = 4.
                    for (const json &o : allRecords(s.db, "order", pid)) {
                        if (o.value("status", "") == "completed" && o.value("schemaVersion", 0) == 2
                            && o.value("activeReturnRequestId", "").empty()) {
                            s.runActionAsPatient(pid, "return-request", {{"orderId", o["id"]}});
                            break;
                        }
                    }
                }
            } catch (const std::exception &e) {
                if (!s.options.quiet)
                    std::fprintf(stderr, "selvaro_backend: simulator: %s\n", e.what());
            }
        }
    }
}

} // namespace selvaro::backend
