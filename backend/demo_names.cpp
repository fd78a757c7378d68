/*
 * Turns fixed word lists and a caller's seed or index into demo data: medicines, patient names,
 * barcodes, medical profiles and prescription analyses. Nothing is drawn at random, so the same
 * argument gives the same result on every run. The medicine list is built on the first call to
 * medicines() and kept until the program ends. prescriptionAnalysis takes its items from that list
 * by position, so the order of the tables is part of the result: moving or inserting a row changes
 * which data a seed yields.
 */
#include "demo_names.h"

#include <cmath>

namespace selvaro::backend::demo {
namespace {

// The 26 first and 16 last names give 416 pairs. Changing the length of either list gives most
// seeds a different name, and with it a different patient id wherever the id is made from the
// name.
const char *const firstNames[] = {"محمد", "أحمد", "علي", "فاطمة", "عائشة", "خديجة", "سالم", "مريم",
                                  "عمر", "حنان", "يوسف", "نور الهدى", "إبراهيم", "سارة", "مصطفى",
                                  "هدى", "عبد الله", "آمنة", "طارق", "رحاب", "Omar", "Lina", "Sami",
                                  "Nadia", "Karim", "Yasmin"};
const char *const lastNames[] = {"الورفلي", "المقريف", "الزنتاني", "بن علي", "الترهوني", "القماطي",
                                 "الفيتوري", "الشريف", "المصراتي", "البرعصي", "العبيدي", "الكيلاني",
                                 "Ben Hassan", "El-Mansouri", "Haddad", "Zaidi"};

// One product line, which medicines() expands into nine entries. All three strengths must be
// filled in, because each is assigned to a std::string and one left out would be a null pointer; a
// value that does not apply is written as "" for the same reason.
struct Base {
    const char *name;
    const char *nameAr;
    const char *generic;
    const char *strengths[3];
    const char *form;
    const char *pack;
    double price;
    const char *type;
};

// The first ten rows must stay medicines, as prescriptionAnalysis draws from the 90 entries they
// produce. Some rows repeat a strength, so name and strength together do not identify one entry.
const Base bases[] = {
    {"Panadol", "بنادول", "Paracetamol", {"500 mg", "1 g", "120 mg/5 ml"}, "أقراص", "24 قرص", 6.5, "medicine"},
    {"Brufen", "بروفين", "Ibuprofen", {"200 mg", "400 mg", "600 mg"}, "أقراص", "20 قرص", 8.75, "medicine"},
    {"Augmentin", "أوجمنتين", "Amoxicillin/Clavulanate", {"375 mg", "625 mg", "1 g"}, "أقراص", "14 قرص", 24.0, "medicine"},
    {"Amoxil", "أموكسيل", "Amoxicillin", {"250 mg", "500 mg", "125 mg/5 ml"}, "كبسولات", "16 كبسولة", 12.0, "medicine"},
    {"Zithromax", "زيثروماكس", "Azithromycin", {"250 mg", "500 mg", "200 mg/5 ml"}, "أقراص", "6 أقراص", 28.5, "medicine"},
    {"Nexium", "نيكسيوم", "Esomeprazole", {"20 mg", "40 mg", "10 mg"}, "أقراص", "14 قرص", 32.0, "medicine"},
    {"Losec", "لوسك", "Omeprazole", {"10 mg", "20 mg", "40 mg"}, "كبسولات", "14 كبسولة", 18.0, "medicine"},
    {"Glucophage", "جلوكوفاج", "Metformin", {"500 mg", "850 mg", "1000 mg"}, "أقراص", "30 قرص", 9.0, "medicine"},
    {"Concor", "كونكور", "Bisoprolol", {"2.5 mg", "5 mg", "10 mg"}, "أقراص", "30 قرص", 14.25, "medicine"},
    {"Norvasc", "نورفاسك", "Amlodipine", {"5 mg", "10 mg", "2.5 mg"}, "أقراص", "30 قرص", 16.0, "medicine"},
    {"Lipitor", "ليبيتور", "Atorvastatin", {"10 mg", "20 mg", "40 mg"}, "أقراص", "30 قرص", 38.0, "medicine"},
    {"Crestor", "كريستور", "Rosuvastatin", {"5 mg", "10 mg", "20 mg"}, "أقراص", "28 قرص", 41.0, "medicine"},
    {"Ventolin", "فنتولين", "Salbutamol", {"100 mcg", "2 mg", "4 mg"}, "بخاخ", "200 جرعة", 11.5, "medicine"},
    {"Zyrtec", "زيرتك", "Cetirizine", {"10 mg", "5 mg/5 ml", "5 mg"}, "أقراص", "10 أقراص", 7.25, "medicine"},
    {"Claritine", "كلاريتين", "Loratadine", {"10 mg", "5 mg/5 ml", "5 mg"}, "أقراص", "10 أقراص", 8.0, "medicine"},
    {"Voltaren", "فولتارين", "Diclofenac", {"50 mg", "75 mg", "1 %"}, "أقراص", "20 قرص", 10.5, "medicine"},
    {"Aspirin Protect", "أسبرين بروتكت", "Acetylsalicylic acid", {"100 mg", "81 mg", "300 mg"}, "أقراص", "30 قرص", 5.0, "medicine"},
    {"Plavix", "بلافيكس", "Clopidogrel", {"75 mg", "300 mg", "75 mg"}, "أقراص", "28 قرص", 45.0, "medicine"},
    {"Eltroxin", "إلتروكسين", "Levothyroxine", {"50 mcg", "100 mcg", "25 mcg"}, "أقراص", "100 قرص", 13.0, "medicine"},
    {"Flagyl", "فلاجيل", "Metronidazole", {"250 mg", "500 mg", "125 mg/5 ml"}, "أقراص", "20 قرص", 6.0, "medicine"},
    {"Cipro", "سيبرو", "Ciprofloxacin", {"250 mg", "500 mg", "750 mg"}, "أقراص", "10 أقراص", 19.0, "medicine"},
    {"Motilium", "موتيليوم", "Domperidone", {"10 mg", "1 mg/ml", "10 mg"}, "أقراص", "30 قرص", 9.5, "medicine"},
    {"Buscopan", "بوسكوبان", "Hyoscine", {"10 mg", "20 mg", "10 mg"}, "أقراص", "20 قرص", 8.25, "medicine"},
    {"Lasix", "لازكس", "Furosemide", {"40 mg", "20 mg", "500 mg"}, "أقراص", "20 قرص", 4.5, "medicine"},
    {"Januvia", "جانوفيا", "Sitagliptin", {"50 mg", "100 mg", "25 mg"}, "أقراص", "28 قرص", 85.0, "medicine"},
    {"Vitamin D3", "فيتامين د3", "Cholecalciferol", {"1000 IU", "5000 IU", "50000 IU"}, "كبسولات", "30 كبسولة", 15.0, "medicine"},
    {"Ferrous", "فيروس", "Ferrous sulfate", {"200 mg", "325 mg", "100 mg"}, "أقراص", "30 قرص", 6.75, "medicine"},
    {"Otrivin", "أوتريفين", "Xylometazoline", {"0.1 %", "0.05 %", "0.1 %"}, "بخاخ أنف", "10 مل", 7.0, "medicine"},
    {"Fucidin", "فيوسيدين", "Fusidic acid", {"2 %", "2 %", "250 mg"}, "كريم", "15 غ", 12.5, "medicine"},
    {"Betadine", "بيتادين", "Povidone-iodine", {"10 %", "7.5 %", "1 %"}, "محلول", "120 مل", 9.0, "medicine"},
    {"Cetaphil Cleanser", "سيتافيل غسول", "", {"236 ml", "473 ml", "125 ml"}, "غسول", "عبوة", 42.0, "cosmetics"},
    {"La Roche Sunscreen", "واقي شمس", "", {"SPF 50", "SPF 30", "SPF 50+"}, "كريم", "50 مل", 65.0, "cosmetics"},
    {"Nivea Soft", "نيفيا سوفت", "", {"100 ml", "200 ml", "50 ml"}, "كريم", "عبوة", 18.0, "cosmetics"},
    {"Vaseline Lip", "فازلين شفاه", "", {"10 g", "20 g", "7 g"}, "مرهم", "عبوة", 8.5, "cosmetics"},
    {"Bioderma Sensibio", "بيوديرما", "", {"250 ml", "500 ml", "100 ml"}, "ماء ميسيلار", "عبوة", 55.0, "cosmetics"},
    {"Aptamil", "أبتاميل", "", {"1", "2", "3"}, "حليب أطفال", "400 غ", 48.0, "mother_baby"},
    {"Pampers", "بامبرز", "", {"مقاس 3", "مقاس 4", "مقاس 5"}, "حفاضات", "44 قطعة", 39.0, "mother_baby"},
    {"Bepanthen", "بيبانثين", "Dexpanthenol", {"5 %", "5 %", "30 g"}, "مرهم", "30 غ", 16.5, "mother_baby"},
    {"Johnson Baby", "جونسون بيبي", "", {"200 ml", "500 ml", "100 ml"}, "شامبو", "عبوة", 14.0, "mother_baby"},
    {"Gripe Water", "ماء غريب", "", {"150 ml", "100 ml", "150 ml"}, "شراب", "عبوة", 11.0, "mother_baby"},
};

const char *const makers[] = {"GSK", "Pfizer", "Sanofi", "Novartis", "AstraZeneca", "Bayer",
                              "Hikma", "Julphar", "SPIMACO", "Abbott", "Merck", "Servier"};

} // namespace

// Expands the 40 rows by three strengths and three variants into 360 entries. Entry order is row,
// then strength, then variant, so row b starts at index 9 * b. The function-local static is
// initialised once, even with several threads calling, and callers share the one list by
// reference.
const std::vector<Medicine> &medicines()
{
    static const std::vector<Medicine> list = [] {
        std::vector<Medicine> out;
        size_t i = 0;
        for (const Base &b : bases) {
            for (int s = 0; s < 3; ++s) {
                for (int variant = 0; variant < 3; ++variant) {
                    Medicine m;
                    // Variant 0 keeps the plain name; the Latin and Arabic suffixes must change
                    // together.
                    m.name = std::string(b.name) + (variant == 1 ? " Forte" : variant == 2 ? " Plus" : "");
                    m.nameAr = std::string(b.nameAr) + (variant == 1 ? " فورت" : variant == 2 ? " بلس" : "");
                    m.generic = b.generic;
                    m.strength = b.strengths[s];
                    m.form = b.form;
                    m.pack = b.pack;
                    // i counts entries over all rows. Steps of 7 through 12 makers share no
                    // factor, so the three variants of one strength get three different makers.
                    m.manufacturer = makers[(i * 7 + s) % (sizeof makers / sizeof *makers)];
                    // Each strength step adds 15 % of the base price and each variant step 10 %,
                    // rounded to a quarter dinar. A base of 24.0 with s = 1 and variant = 2 gives
                    // 24 * 1.35 = 32.4, stored as 32.5.
                    m.price = std::round((b.price * (1.0 + 0.15 * s + 0.1 * variant)) * 4.0) / 4.0;
                    m.type = b.type;
                    out.push_back(m);
                    ++i;
                }
            }
        }
        return out;
    }();
    return list;
}

// The remainder picks the first name and the quotient the last, so all pairs occur before any
// repeats. Seed 30 gives first name 4 and last name 1; seed 416 starts again at seed 0's pair.
std::string patientName(uint32_t seed)
{
    const size_t nf = sizeof firstNames / sizeof *firstNames;
    const size_t nl = sizeof lastNames / sizeof *lastNames;
    return std::string(firstNames[seed % nf]) + " " + lastNames[(seed / nf) % nl];
}

// Adding 1000000000 and cutting off the leading digit pads the number to nine digits: index 1
// gives 1000007919, then 000007919.
std::string barcodeFor(size_t index)
{
    // EAN-13 with a valid check digit, prefix 624 (Libya).
    std::string digits = "624" + std::to_string(1000000000ULL + index * 7919ULL).substr(1, 9);
    // Weights alternate 1 and 3 from the left. For index 1 the twelve digits 624000007919 sum to
    // 18 + 3 * 20 = 78, so the check digit is 2. The outer % 10 turns a 10 into 0 when the sum
    // already ends in 0.
    int sum = 0;
    for (size_t i = 0; i < 12; ++i)
        sum += (digits[i] - '0') * (i % 2 ? 3 : 1);
    digits.push_back(static_cast<char>('0' + (10 - sum % 10) % 10));
    return digits;
}

json medicalProfile(uint32_t seed)
{
    static const char *const chronic[] = {"السكري", "ارتفاع ضغط الدم", "الربو", "قصور الغدة الدرقية"};
    static const char *const allergies[] = {"البنسلين", "الأسبرين", "السلفا", "الفول السوداني"};
    json c = json::array(), a = json::array();
    if (seed % 2)
        c.push_back(chronic[seed % 4]);
    if (seed % 5 == 0)
        c.push_back(chronic[(seed / 5) % 4]);
    if (seed % 3 == 0)
        a.push_back(allergies[seed % 4]);
    // Pregnancy needs a seed divisible by 4, which is even and therefore female, so the two fields
    // cannot contradict each other. Seed 12 gives a woman born in 1962 with the first allergy, no
    // chronic disease and the pregnancy note.
    return {{"gender", seed % 2 ? "ذكر" : "أنثى"},
            {"birthYear", 1950 + static_cast<int>(seed % 60)},
            {"chronicDiseases", c},
            {"allergies", a},
            {"otherDiseases", seed % 4 == 0 ? "حامل في الشهر الخامس" : ""}};
}

json prescriptionAnalysis(uint32_t seed)
{
    // Callers choose a verdict through seed % 5, so the order here matters: seedDeskOrders passes
    // 0, 2, 3 and 4 to get one of each.
    static const char *const statuses[] = {"readable", "readable", "needs_review", "unreadable", "not_medical"};
    const std::string status = statuses[seed % 5];
    json items = json::array();
    if (status == "readable" || status == "needs_review") {
        const auto &list = medicines();
        for (uint32_t i = 0; i < 1 + seed % 3; ++i) {
            // Steps of 13 exceed the nine entries of a row, so the items of one analysis are
            // different products. Seed 2 gives three items, at 0, 13 and 26, from the first three
            // rows.
            const Medicine &m = list[(seed / 7 + i * 13) % 90];
            items.push_back({{"name", m.name}, {"strength", m.strength},
                             {"dosage", i % 2 ? "مرتين يومياً بعد الأكل" : "قرص واحد كل 8 ساعات"},
                             {"note", i == 0 && status == "needs_review" ? "الجرعة غير واضحة" : ""}});
        }
    }
    // Filled only for needs_review, where it refers to the first item, the one that carries the
    // unclear-dose note above.
    json review = json::array();
    if (status == "needs_review")
        review.push_back("تأكد من جرعة الصنف الأول");
    return {{"status", status},
            {"items", items},
            {"text", status == "not_medical" ? "الصورة لا تحتوي على وصفة طبية" : "وصفة من عيادة الباطنة"},
            {"reviewItems", review}};
}

} // namespace selvaro::backend::demo
