// Orders the order desk is read against: prescriptions whose saved analyses cover every
// verdict, a legacy order still waiting, long notes, names mixing Arabic and Latin letters,
// and patients whose medical information comes from their current profile or from the copy
// saved with the order. Added to every demo pharmacy after its ordinary orders, so they lead
// its first page.
#include "demo_names.h"
#include "service.h"

namespace selvaro::backend {

void seedDeskOrders(Service &s, const std::string &pid)
{
    struct Desk {
        const char *suffix;
        const char *patient;
        const char *status;
        int analysisSeed;  // -1: no prescription; else the verdict (see demo::prescriptionAnalysis)
        int schemaVersion;
        const char *notes;
        bool currentProfile;
    };
    static const Desk orders[] = {
        {"rx-readable", "Ahmed الزروق", "pending", 0, 2, "", true},
        {"rx-review", "سارة Ben Ali", "confirmed", 2, 2, "الوصفة من مستشفى طرابلس المركزي", false},
        {"rx-unreadable", "محمد عبد السلام القماطي", "patient_confirmed", 3, 2, "", true},
        {"rx-not-medical", "Lina Haddad", "preparing", 4, 2, "", false},
        {"long-note", "فاطمة الزهراء Tarhuni", "ready", -1, 2,
         "أرجو تجهيز الطلب قبل الساعة الخامسة مساءً لأنني سأمر على الصيدلية بعد العمل مباشرة، "
         "وإذا لم يتوفر الصنف الأول فأرجو الاتصال بي على الرقم المسجل قبل استبداله بأي بديل، "
         "مع العلم أن الطبيب أوصى بعدم تغيير الشركة المصنعة للدواء إلا بعد استشارته. "
         "Please call before substituting any item.",
         false},
        {"legacy-pending", "عائشة Mansour", "pending", -1, 1, "طلب من النظام السابق", true},
    };
    const std::vector<json> stock = allRecords(s.db, "inventory", pid);
    ActionContext ctx{s, s.db, Caller{"patient", pid}, "", {}};
    const int64_t now = nowMillis();
    int n = 0;
    for (const Desk &d : orders) {
        ++n;
        const std::string id = pid + "-" + d.suffix;
        json items = json::array();
        for (int li = 0; li < 2 && !stock.empty(); ++li)
            items.push_back({{"name", stock[(n * 5 + li * 11) % stock.size()]["medicineName"]},
                             {"quantity", 1 + li}});
        json body = {{"orderId", id}, {"patientName", d.patient}, {"items", items},
                     {"prescription", d.analysisSeed >= 0}, {"createdAtMillis", now - n * 2400000},
                     {"notes", d.notes}, {"schemaVersion", d.schemaVersion},
                     {"patientId", "pt-desk-" + std::string(d.suffix)}};
        s.patientActions["order"](ctx, body);
        json order = *getRecord(s.db, "order", pid, id);
        if (d.analysisSeed >= 0)
            order["prescriptionAi"] = demo::prescriptionAnalysis(static_cast<uint32_t>(d.analysisSeed));
        if (std::string(d.status) != "pending" && !stock.empty()) {
            json lines = json::array();
            int64_t total = 0;
            int line = 0;
            for (const json &item : order["items"]) {
                const json &st = stock[(n * 5 + line * 11) % stock.size()];
                const int64_t unit = toMillis(st["price"].get<double>());
                const int64_t q = item.value("quantity", 1);
                total += unit * q;
                lines.push_back({{"lineId", "L" + std::to_string(++line)}, {"name", st["medicineName"]},
                                 {"quantity", q}, {"price", fromMillis(unit)}, {"inventoryId", st["id"]}});
            }
            order["items"] = lines;
            order["totalPrice"] = fromMillis(total);
            order["totalMillis"] = total;
            order["quotedAt"] = isoTime(now - n * 2400000 + 600000);
        }
        order["status"] = d.status;
        order["updatedAt"] = isoTime(now - n * 2400000 + 900000);
        putRecord(s.db, "order", pid, id, order);
        if (std::string(d.status) == "ready")
            s.issueCode(pid, id, "pickup", "", 4);

        // The patient's current profile, or none so the order's saved copy is shown.
        const std::string patientId = order.value("patientId", "");
        json patient = getRecord(s.db, "patient", "", patientId).value_or(json{{"id", patientId}});
        patient["name"] = d.patient;
        if (d.currentProfile)
            patient["medical"] = demo::medicalProfile(static_cast<uint32_t>(n * 7 + 1));
        else
            patient.erase("medical");
        putRecord(s.db, "patient", "", patientId, patient);
    }
}

} // namespace selvaro::backend
