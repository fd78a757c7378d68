// The data of a new data folder: accounts and pharmacies always; with --seed demo also the
// shared catalogue, stock, orders in every status, prescriptions, chats, notifications, returns
// and commission payments of a few busy weeks, behind a year of settled history.
#include "catalog_index.h"
#include "demo_history.h"
#include "demo_names.h"
#include "demo_stock.h"
#include "reports.h"
#include "service.h"

#include <cmath>

namespace selvaro::backend {

// Declared outside the unnamed namespace below, which would give it internal linkage and cut it
// off from its definition.
void seedDeskOrders(Service &s, const std::string &pharmacyId);  // demo_order_desk.cpp

namespace {

// Written to the account row beside salt and hash, because a hash can only be recomputed with the
// count it was made with.
constexpr int passwordIterations = 100000;
// Milliseconds, 24 * 3600 * 1000. The 64-bit type matters: 90 days is 7,776,000,000, too large for
// a 32-bit int.
constexpr int64_t day = 86400000;

// Inserts one account and returns its new uid for link() to use. The password is random, so it is
// also kept readable in demo_password; the hash cannot be turned back into it.
std::string createAccount(Service &s, const std::string &email, const std::string &name,
                          const std::string &password)
{
    const std::string uid = "u" + randomHex(10);
    const std::string salt = randomBytes(16);
    Stmt st(s.db.handle(), "INSERT INTO accounts(uid, email, display_name, salt, hash, iterations, "
                           "demo_password) VALUES(?,?,?,?,?,?,?)");
    st.bind(uid, email, name, salt, hashPassword(password, salt, passwordIterations),
            passwordIterations, password);
    st.run();
    return uid;
}

void createPharmacy(Service &s, const std::string &id, const json &profile)
{
    // Works on a copy so that the id and version can be added. The name must be present as a
    // string, since it is stored both in its own column and inside the profile.
    json p = profile;
    p["id"] = id;
    p["updateVersion"] = "v1";
    Stmt st(s.db.handle(), "INSERT INTO pharmacies(id, name, profile) VALUES(?,?,?)");
    st.bind(id, p["name"].get<std::string>(), p.dump());
    st.run();
}

// The pair of uid and pharmacy is the table's primary key, so linking the same pair twice throws.
void link(Service &s, const std::string &uid, const std::string &pid, const char *role)
{
    Stmt st(s.db.handle(), "INSERT INTO memberships(uid, pharmacy_id, role) VALUES(?,?,?)");
    st.bind(uid, pid, role);
    st.run();
}

// A readable password: two short words and four digits, different for every data folder.
std::string demoPassword()
{
    static const char *const words[] = {"Shifa", "Noor", "Amal", "Sahara", "Medina", "Zaytun",
                                        "Tripoli", "Jabal", "Wadi", "Nakhla"};
    // The bounds 0 and 9 follow the ten entries of words and must change with them. The same word
    // may be drawn twice.
    return std::string(words[randomInt(0, 9)]) + "-" + words[randomInt(0, 9)] + "-" + randomDigits(4);
}

void seedAccounts(Service &s)
{
    const std::string a = createAccount(s, "pharmacist@selvaro.ly", "د. سالم الورفلي", demoPassword());
    const std::string b = createAccount(s, "assistant@selvaro.ly", "Nadia Haddad", demoPassword());
    createPharmacy(s, "ph-shifa", {{"name", "صيدلية الشفاء"}, {"phone", "+218 91 234 5678"},
                                   {"city", "طرابلس"}, {"address", "شارع عمر المختار، قرب ميدان الشهداء"},
                                   {"openingHours", "يومياً 9 صباحاً - 11 مساءً"}, {"isOpen", true},
                                   {"location", {{"lat", 32.886363}, {"lng", 13.316717}}},
                                   {"legacyCommissionDebt", 12.5}});
    createPharmacy(s, "ph-noor", {{"name", "صيدلية النور"}, {"phone", "+218 92 765 4321"},
                                  {"city", "بنغازي"}, {"address", "شارع جمال عبد الناصر"},
                                  {"openingHours", "السبت - الخميس 10 صباحاً - 10 مساءً"}, {"isOpen", true},
                                  {"location", {{"lat", 32.1167}, {"lng", 20.0667}}},
                                  {"legacyCommissionDebt", 0}});
    createPharmacy(s, "ph-amal", {{"name", "صيدلية الأمل"}, {"phone", "+218 94 555 1200"},
                                  {"city", "مصراتة"}, {"address", "طريق طرابلس الساحلي"},
                                  {"openingHours", "24 ساعة"}, {"isOpen", false},
                                  {"legacyCommissionDebt", 3.25}});
    // The order of these links matters: seedChats() signs a pharmacy's answers with its earliest
    // membership, so ph-noor, which has two members, answers as account a.
    link(s, a, "ph-shifa", "owner");
    link(s, a, "ph-noor", "owner");
    link(s, b, "ph-amal", "owner");
    link(s, b, "ph-noor", "staff");
}

// The index i only decides the barcode, so the records made from one medicine for the catalogue,
// the library and the stock share a barcode while their ids differ. A type other than medicine or
// cosmetics falls into the mother and child category.
json catalogRecord(const demo::Medicine &m, size_t i, const std::string &id)
{
    return {{"id", id}, {"name", m.name}, {"nameAr", m.nameAr}, {"nameEn", m.name},
            {"genericName", m.generic}, {"scientificName", m.generic}, {"strength", m.strength},
            {"dosageForm", m.form}, {"packSize", m.pack}, {"manufacturer", m.manufacturer},
            {"category", m.type == "medicine" ? "أدوية ومستلزمات"
                         : m.type == "cosmetics" ? "الكوزماتيك والعناية بالبشرة" : "رعاية الأم والطفل"},
            {"description", m.nameAr + " " + m.strength + " من " + m.manufacturer},
            {"barcode", demo::barcodeFor(i)}, {"productType", m.type}, {"sellingPrice", m.price},
            {"imageUrl", ""}};
}

void seedCatalog(Service &s)
{
    const auto &list = demo::medicines();
    for (size_t i = 0; i < list.size(); ++i) {
        // Each medicine is stored twice, as cat and lib plus its index. Every ninth one (0, 9, 18
        // and so on) also gets a gen record; the differing prefixes keep the ids of the two
        // library sets apart.
        putRecord(s.db, "catalog", "", "cat" + std::to_string(i), catalogRecord(list[i], i, "cat" + std::to_string(i)));
        putRecord(s.db, "library", "", "lib" + std::to_string(i), catalogRecord(list[i], i, "lib" + std::to_string(i)),
                  "medicines");
        if (i % 9 == 0) {
            json g = catalogRecord(list[i], i, "gen" + std::to_string(i));
            // Supplies the active substance as the name, or the trade name where there is no
            // substance, so the name is not left blank for lack of one.
            g["name"] = list[i].generic.empty() ? list[i].name : list[i].generic;
            putRecord(s.db, "library", "", g["id"], g, "drugCatalog");
        }
    }
    // A few approved shared photos, found by barcode.
    for (size_t i = 0; i < list.size(); i += 12) {
        // Every twelfth medicine gets a picture. seedCatalogIndex() later looks these records up
        // by barcode, so they have to exist before it runs.
        const std::string path = "product_images_v2/catalog/" + demo::barcodeFor(i) + ".png";
        const std::string url = s.saveObject(path, makePng(96, 96, static_cast<uint32_t>(i * 31)), "image/png");
        putRecord(s.db, "shared_image", "", "si" + std::to_string(i),
                  {{"id", "si" + std::to_string(i)}, {"status", "approved"}, {"imageUrl", url},
                   {"barcode", demo::barcodeFor(i)}, {"medicineName", list[i].name},
                   {"strength", list[i].strength}});
    }
}

// Builds count stock items and returns them, so that history and orders can be priced from the
// same data. Apart from the random version suffix and dates counted from now, the values follow
// from k and salt, and a pharmacy gets the same kind of stock on each seeding.
std::vector<json> seedStock(Service &s, const std::string &pid, size_t count, uint32_t salt)
{
    const auto &list = demo::medicines();
    const int64_t now = nowMillis();
    std::vector<json> items;
    for (size_t k = 0; k < count; ++k) {
        // Walks the list in steps of seven from salt: 11, 18, 25 for salt 11 in a long enough
        // list. Once the walk wraps onto a medicine again, the item still has its own id, which
        // comes from k.
        const size_t i = (k * 7 + salt) % list.size();
        const demo::Medicine &m = list[i];
        // Multiplying by a large odd number and keeping 32 bits scatters neighbouring k, so the
        // remainders below do not run in step. For k = 0 the result is salt itself.
        const uint32_t r = static_cast<uint32_t>(k * 2654435761u + salt);
        json item = catalogRecord(m, i, pid + "-inv" + std::to_string(k));
        // Inventory items carry the name as medicineName, so the catalogue's three name fields are
        // removed once it is set.
        item.erase("nameEn");
        item.erase("nameAr");
        item["medicineName"] = m.name;
        item.erase("name");
        // One residue in eleven is out of stock. With salt 11 the first item has r = 11, so its
        // stock is 0, its alert level is 5 + 2 * 5 = 15 and its expiry is 11 - 60 = -49, a date 49
        // days in the past.
        item["stock"] = r % 11 == 0 ? 0 : static_cast<int64_t>(r % 120);
        item["price"] = m.price;
        // Cost is 72 percent of the price, rounded to three decimals: 9.99 gives 7.193.
        item["costPrice"] = std::round(m.price * 0.72 * 1000) / 1000;
        item["lowStockAlert"] = 5 + static_cast<int64_t>(r % 3) * 5;
        // Ranges from 60 days ago to 639 days ahead, so the demo has expired stock as well as
        // fresh. The cast comes before the subtraction, which keeps it signed.
        const int expiryDays = static_cast<int>(r % 700) - 60;
        item["expiryDate"] = (r % 17 == 0) ? std::string() : dateText(now + expiryDays * day);
        item["batchNumber"] = "B" + std::to_string(24000 + r % 900);
        // Null stands for an item with no rate, as opposed to a rate of zero. Otherwise the rate
        // runs from 0.0 to 4.9 in tenths.
        item["dailySalesRate"] = r % 13 == 0 ? json(nullptr) : json(std::round((r % 50) / 10.0 * 10) / 10);
        item["hasOffer"] = r % 9 == 0;
        if (item["hasOffer"] == true) {
            // Fifteen percent off, to agree with the label below; a price of 10 becomes 8.5.
            item["offerPrice"] = std::round(m.price * 0.85 * 100) / 100;
            item["offerLabel"] = "خصم 15%";
            item["offerEndDate"] = dateText(now + static_cast<int64_t>(r % 40 - 5) * day);
        } else {
            item["offerPrice"] = 0;
            item["offerLabel"] = "";
            item["offerEndDate"] = "";
        }
        item["isActive"] = r % 37 != 0;
        item["updateVersion"] = "v1-" + randomHex(3);
        item["createdAt"] = isoTime(now - static_cast<int64_t>(r % 200) * day);
        // Every tenth item gets its own picture, replacing the empty imageUrl that came from
        // catalogRecord().
        if (k % 10 == 0) {
            const std::string path = "product_images_v2/pharmacies/" + pid + "/demo" + std::to_string(k) + ".png";
            item["imageUrl"] = s.saveObject(path, makePng(96, 96, r), "image/png");
            item["imageSource"] = "own";
        }
        putRecord(s.db, "inventory", pid, item["id"], item);
        items.push_back(item);
    }
    return items;
}

// Sends each order through the patient's order action, then rewrites the stored record to the
// wanted status with prices and times. k is the age rank, 0 being the newest. stock must not be
// empty, because its size is used as a divisor.
void seedOrders(Service &s, const std::string &pid, int count, const std::vector<json> &stock, uint32_t salt)
{
    // The ten newest orders take these entries one by one, so each status is present when count is
    // at least ten. Older orders pick by remainder, and the repeats make completed three times as
    // likely as another status.
    static const char *const flow[] = {"pending", "confirmed", "patient_confirmed", "preparing", "ready",
                                       "completed", "completed", "completed", "cancelled", "not_found"};
    static const char *const channels[] = {"cash", "card", "bank_transfer", "other"};
    const int64_t now = nowMillis();
    ActionContext ctx{s, s.db, Caller{"patient", pid}, "", {}};
    // Oldest first, so the newest orders get the highest sequence and lead the list.
    for (int k = count - 1; k >= 0; --k) {
        const uint32_t r = static_cast<uint32_t>(k * 40503u + salt * 977u);
        const std::string status = k < 10 ? flow[k] : flow[r % 10];
        // The ten newest are an hour apart and the rest 13 hours, so k = 9 is about 9 hours old
        // and k = 10 about 130. The extra offset stays under 50 minutes, less than the smallest
        // gap, so creation times keep the order of k.
        const int64_t created = now - static_cast<int64_t>(k) * (k < 10 ? 3600000 : 13 * 3600000)
            - static_cast<int64_t>(r % 3000) * 1000;
        json items = json::array();
        const bool prescription = r % 4 == 0;
        // A quarter of the residues are prescription orders. Of these, the ones with r divisible
        // by 8 also list items, and the others rely on the prescription alone.
        if (!prescription || r % 8 == 0) {
            for (uint32_t n = 0; n < 1 + r % 3; ++n) {
                const json &st = stock[(r + n * 31) % stock.size()];
                items.push_back({{"name", st["medicineName"]}, {"quantity", 1 + (r + n) % 3}});
            }
        }
        // The two oldest orders are marked as schema version 1. seedReturns() passes over them, as
        // it takes only version 2.
        json body = {{"orderId", pid + "-o" + std::to_string(1000 + k)}, {"items", items},
                     {"prescription", prescription}, {"createdAtMillis", created},
                     {"notes", r % 5 == 0 ? "أرجو التواصل قبل التجهيز" : ""},
                     {"schemaVersion", k == count - 1 || k == count - 2 ? 1 : 2}};
        s.patientActions["order"](ctx, body);
        // Read back under the id given in body, so that the changes below are laid over the fields
        // the action stored.
        json order = *getRecord(s.db, "order", pid, body["orderId"]);
        if (status != "pending") {
            // Priced: link each line to stock and set prices.
            json lines = json::array();
            int64_t total = 0;
            int n = 0;
            // An order that came with items keeps their number. A prescription-only order has an r
            // divisible by four, so 1 + r % 2 gives it a single line.
            const size_t lineCount = order["items"].empty() ? 1 + r % 2 : order["items"].size();
            for (size_t li = 0; li < lineCount; ++li) {
                // The same stride of 31 as when the items were made, so line li finds the stock
                // entry its name came from and inventoryId matches it.
                const json &st = stock[(r + li * 31) % stock.size()];
                const int64_t q = order["items"].empty() ? 1 : order["items"][li].value("quantity", 1);
                // Sums are kept in whole millis, so the total equals the sum of the rounded lines
                // without floating-point drift.
                const int64_t unit = toMillis(st["price"].get<double>());
                total += unit * q;
                lines.push_back({{"lineId", "L" + std::to_string(++n)}, {"name", st["medicineName"]},
                                 {"quantity", q}, {"price", fromMillis(unit)}, {"inventoryId", st["id"]}});
            }
            order["items"] = lines;
            order["totalPrice"] = fromMillis(total);
            order["totalMillis"] = total;
            order["quotedAt"] = isoTime(created + 600000);
        }
        order["status"] = status;
        order["updatedAt"] = isoTime(created + 1800000);
        if (status == "completed") {
            // From three to just under five hours after creation. The newest completed order is k
            // = 5, at least five hours old, so this time does not fall in the future.
            order["completedAt"] = isoTime(created + 3 * 3600000 + static_cast<int64_t>(r % 7200) * 1000);
            order["paymentChannel"] = channels[r % 4];
            order["paymentReceived"] = true;
        }
        if (status == "cancelled")
            order["cancelReason"] = "لم يحضر المريض لاستلام الطلب";
        putRecord(s.db, "order", pid, order["id"], order);
        // Only orders waiting to be collected get a pickup code.
        if (status == "ready")
            s.issueCode(pid, order["id"], "pickup", "", 4);
        // Orders 0 to 11 keep their notifications as they are; for older ones, the entries with a
        // matching orderId that are still unread are marked read.
        if (k >= 12) {
            // Older notifications have been read.
            for (json &n : allRecords(s.db, "notification", pid)) {
                if (n.value("orderId", "") == order["id"] && n.value("read", false) == false) {
                    n["read"] = true;
                    putRecord(s.db, "notification", pid, n["id"], n);
                }
            }
        }
    }
}

void seedReturns(Service &s, const std::string &pid)
{
    std::vector<json> completed;
    for (const json &o : allRecords(s.db, "order", pid)) {
        // A return needs a line to refer to, so orders without items are left out along with the
        // older schema.
        if (o.value("status", "") == "completed" && o.value("schemaVersion", 0) == 2 && !o["items"].empty())
            completed.push_back(o);
    }
    const int64_t now = nowMillis();
    for (size_t i = 0; i < completed.size() && i < 6; ++i) {
        // A copy, because the order is changed and stored again below. line refers into it, so
        // items must not be replaced while line is in use.
        json order = completed[i];
        const json &line = order["items"][0];
        // The refund is the price of one unit, matching the quantity of 1 in the request, whatever
        // quantity was ordered.
        const int64_t refund = toMillis(line["price"].get<double>());
        const std::string rid = pid + "-rr" + std::to_string(i);
        // The first three requests are pending, approved and rejected, and the next three are
        // completed. With fewer suitable orders the later cases are simply absent.
        const char *status = i == 0 ? "pending" : i == 1 ? "approved" : i == 2 ? "rejected" : "completed";
        json rr = {{"id", rid}, {"orderId", order["id"]}, {"status", status},
                   {"reason", i % 2 ? "تغيّر وصف الطبيب" : "العبوة وصلت تالفة"},
                   {"items", json::array({{{"lineId", line["lineId"]}, {"name", line["name"]}, {"quantity", 1}}})},
                   {"refundMillis", refund}, {"createdAt", isoTime(now - static_cast<int64_t>(i) * day)},
                   {"patientName", order["patientName"]}, {"medicineName", line["name"]},
                   {"source", "patient"}};
        // Pending and approved requests are still open, so the order points to them. The approved
        // one also gets a return code tied to the request id. A rejected request leaves the
        // order's return fields as they were.
        if (i <= 1) {
            order["activeReturnRequestId"] = rid;
            if (i == 1)
                s.issueCode(pid, order["id"], "return", rid, 6);
        } else if (i >= 3) {
            // The request and the cash return carry the same reference, RC-5103 for i = 3, and the
            // same completion time. The order then records the refunded amount and one returned
            // unit under the line's id, so all three records agree.
            const std::string reference = "RC-" + std::to_string(5100 + i);
            rr["receiptReference"] = reference;
            rr["refundChannel"] = "cash";
            rr["completedAt"] = isoTime(now - static_cast<int64_t>(i) * day + 3600000);
            putRecord(s.db, "cash_return", pid, pid + "-cr" + std::to_string(i),
                      {{"id", pid + "-cr" + std::to_string(i)}, {"orderId", order["id"]},
                       {"returnRequestId", rid}, {"receiptReference", reference}, {"returnMillis", refund},
                       {"refundChannel", "cash"}, {"createdAt", rr["completedAt"]},
                       {"patientName", order["patientName"]}, {"medicineName", line["name"]},
                       {"status", "completed"}});
            order["returnedMillis"] = refund;
            order["settlement"] = {{"returnedQuantities", {{line["lineId"].get<std::string>(), 1}}}};
        }
        putRecord(s.db, "return_request", pid, rid, rr);
        putRecord(s.db, "order", pid, order["id"], order);
    }
    // Three returns of 90, 91 and 92 days ago, the first pending and the others completed. Their
    // order ids start with legacy-, unlike those of the orders seeded here.
    for (int i = 0; i < 3; ++i)
        putRecord(s.db, "legacy_return", pid, pid + "-lr" + std::to_string(i),
                  {{"id", pid + "-lr" + std::to_string(i)}, {"orderId", "legacy-" + std::to_string(700 + i)},
                   {"status", i ? "completed" : "pending"}, {"reason", "طلب إرجاع من النظام السابق"},
                   {"medicineName", demo::medicines()[i * 5].name},
                   {"createdAt", isoTime(now - (90 + i) * day)}});
    // Two payments, 4250 millis from 20 days ago and 5750 from 10 days ago.
    for (int i = 0; i < 2; ++i)
        putRecord(s.db, "payment", pid, pid + "-pay" + std::to_string(i),
                  {{"id", pid + "-pay" + std::to_string(i)}, {"reference", "TRX-2026-" + std::to_string(310 + i)},
                   {"amountMillis", 4250 + i * 1500}, {"paidAt", isoTime(now - (20 - i * 10) * day)}});
}

void seedChats(Service &s, const std::string &pid, int chats, uint32_t salt)
{
    static const char *const lines[] = {"السلام عليكم، هل يتوفر دواء بنادول للأطفال؟",
                                        "متى يكون طلبي جاهزاً؟", "هل يمكن استبدال الدواء ببديل أرخص؟",
                                        "شكراً لكم", "Do you have Ventolin inhaler in stock?",
                                        "هل تقبلون الدفع بالبطاقة؟", "أرسلت صورة الوصفة، أرجو المراجعة"};
    ActionContext ctx{s, s.db, Caller{"patient", pid}, "", {}};
    const int64_t now = nowMillis();
    // The pharmacy's answers in the demo chats come from its first linked account.
    std::string staff = "pharmacy-staff";
    {
        // The lowest rowid is the membership inserted first. If the pharmacy has no member, the
        // placeholder name above is kept.
        Stmt st(s.db.handle(), "SELECT uid FROM memberships WHERE pharmacy_id=? ORDER BY rowid LIMIT 1");
        st.bind(pid);
        if (st.step())
            staff = st.text(0);
    }
    for (int c = 0; c < chats; ++c) {
        const uint32_t r = static_cast<uint32_t>(c * 7919 + salt);
        // The first chat is long, with 75 messages; the others have 3 to 14. With salt 11, chat 1
        // has r = 7930, and 7930 % 12 = 10 gives 13 messages.
        const int messages = c == 0 ? 75 : 3 + static_cast<int>(r % 12);
        std::string chatId;
        for (int m = 0; m < messages; ++m) {
            // Messages are four minutes apart and end three hours earlier for each step back from
            // the last chat. With nine chats, the last message of chat 0 is 27 hours and 4 minutes
            // old, and that of chat 8 is 3 hours and 4 minutes old.
            const int64_t at = now - static_cast<int64_t>(chats - c) * 3 * 3600000 - (messages - m) * 240000;
            json body = {{"text", lines[(r + m) % 7]}, {"createdAt", isoTime(at)},
                         {"notify", c < 2 && m == messages - 1}};
            // The first message has no chatId and gives the patient's name instead. The id in the
            // reply is then sent with the later messages, which keeps them in one chat.
            if (chatId.empty())
                body["patientName"] = demo::patientName(r);
            else
                body["chatId"] = chatId;
            json reply = s.patientActions["message"](ctx, body);
            chatId = reply["chatId"];
            // After messages 1, 4, 7 and so on the pharmacy answers one minute later, ahead of the
            // next patient message. The answer is stored directly, because ctx acts as the
            // patient.
            if (m % 3 == 1) {
                json own = {{"id", newId("m")}, {"chatId", chatId}, {"senderId", staff},
                            {"senderRole", "pharmacy"}, {"text", "أهلاً بك، نعم متوفر ويمكنك الطلب الآن."},
                            {"createdAt", isoTime(at + 60000)}};
                putRecord(s.db, "message", pid, own["id"], own, chatId);
            }
        }
    }
}

// Stock comes first, since history and orders are built from it, and returns come after the orders
// they pick from. History precedes recent orders, which must receive the higher sequence numbers.
// For 70 orders the day argument is 70 * 13 / 24 + 1 = 38, while the oldest of them is a little
// over 37 days old.
void seedPharmacy(Service &s, const std::string &pid, size_t stockCount, int orders, int chats,
                  uint32_t salt, int historyOrders = 0)
{
    const auto stock = seedStock(s, pid, stockCount, salt);
    // The history ends a day before the oldest of the recent orders (13 hours apart).
    seedHistory(s, pid, stock, historyOrders, orders * 13 / 24 + 1, salt);
    seedOrders(s, pid, orders, stock, salt);
    seedDeskOrders(s, pid);
    seedReturns(s, pid);
    seedChats(s, pid, chats, salt);
}

} // namespace

void seedEmpty(Service &s)
{
    // Held so that s.db.handle() gives the write connection. transaction() locks again, which the
    // recursive mutex allows.
    auto guard = s.db.lock();
    s.db.transaction([&] { seedAccounts(s); });
}

void seedDemo(Service &s)
{
    auto guard = s.db.lock();
    // A single transaction covers all the seeding, so an exception leaves none of these rows
    // behind. seedCatalog() has to precede seedCatalogIndex(), which reads the shared photos it
    // stores.
    s.db.transaction([&] {
        seedAccounts(s);
        seedCatalog(s);
        seedCatalogIndex(s.db);
        // The numbers are stock items, recent orders, chats, salt and history orders. Different
        // salts keep the three pharmacies from looking alike.
        seedPharmacy(s, "ph-shifa", 320, 70, 9, 11, 1500);
        seedPharmacy(s, "ph-noor", 140, 30, 4, 23, 850);
        seedPharmacy(s, "ph-amal", 60, 16, 3, 37, 400);
        for (const char *pid : {"ph-shifa", "ph-noor"})
            seedSharedStockPhotos(s, pid);
    });
}

} // namespace selvaro::backend
