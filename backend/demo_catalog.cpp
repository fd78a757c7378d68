// The demo's shared medicine catalogue: over 20,000 entries across the three sources, built from
// the demo medicines with variants, makers, strengths and forms; some Arabic names carry
// harakat, as typed by the people who maintain the guide.
#include "catalog_index.h"
#include "demo_names.h"

#include <map>
#include <set>

namespace selvaro::backend {
namespace {

// Text added to a medicine's name, with an optional change of form. The two names may be empty but
// not null, as entry() reads their first character.
struct Variant {
    const char *en;
    const char *ar;
    const char *form; // nullptr keeps the medicine's own form
};

// The plain entry must stay first: the first pass over the medicines uses it, and so keeps their
// own names.
const Variant variants[] = {
    {"", "", nullptr},
    {"Retard", "ريتارد", nullptr},
    {"XR", "إكس آر", nullptr},
    {"SR", "إس آر", nullptr},
    {"Junior", "جونيور", "شراب"},
    {"Max", "ماكس", nullptr},
    {"Rapid", "رابيد", nullptr},
    {"Duo", "ديو", "كبسولات"},
    {"Night", "نايت", nullptr},
    {"Syrup", "شراب", "شراب"},
    {"Drops", "نقط", "قطرة"},
    {"Spray", "بخاخ", "بخاخ"},
    {"Cream", "كريم", "كريم"},
    {"Gel", "جل", "جل موضعي"},
    {"Ampoule", "أمبول", "حقن / أمبول"},
    {"Caps", "كبسول", "كبسولات"},
    {"Kids", "للأطفال", "شراب"},
};

// These have no generic name, so drugCatalog entries made from them keep the trade name.
const demo::Medicine supplies[] = {
    {"Medical Syringe", "سرنجة طبية", "", "5 ml", "مستلزمات طبية", "100 قطعة", "", 9.0, "medicine"},
    {"Sterile Gauze", "شاش معقم", "", "10 x 10 cm", "مستلزمات طبية", "12 قطعة", "", 4.5,
     "medicine"},
    {"Glucose Test Strips", "شرائط قياس السكر", "", "50 strips", "مستلزمات طبية", "50 شريط", "",
     35.0, "medicine"},
    {"Face Mask", "كمامة طبية", "", "3 ply", "مستلزمات طبية", "50 قطعة", "", 6.0, "medicine"},
    {"Elastic Bandage", "رباط ضاغط", "", "10 cm", "مستلزمات طبية", "قطعة", "", 5.5, "medicine"},
    {"Digital Thermometer", "ميزان حرارة رقمي", "", "1", "مستلزمات طبية", "قطعة", "", 18.0,
     "medicine"},
};

const char *const makers[] = {"GSK",     "Pfizer",  "Sanofi",    "Novartis", "AstraZeneca",
                              "Bayer",   "Hikma",   "Julphar",   "SPIMACO",  "Abbott",
                              "Merck",   "Servier", "Pharco",    "EIPICO",   "Tabuk",
                              "Jamjoom", "Amoun",   "Medochemie"};

// Compared with the generic name exactly, including upper and lower case.
const std::set<std::string> chronic = {
    "Metformin",    "Bisoprolol",           "Amlodipine",    "Atorvastatin",
    "Rosuvastatin", "Clopidogrel",          "Levothyroxine", "Sitagliptin",
    "Furosemide",   "Acetylsalicylic acid", "Esomeprazole",  "Omeprazole"};
const std::set<std::string> respiratory = {"Salbutamol", "Cetirizine", "Loratadine",
                                           "Xylometazoline"};

// A fatha after every letter but the last of each word: the name as written with harakat.
std::string withHarakat(const std::string &arabic)
{
    std::string out;
    for (size_t i = 0; i < arabic.size(); ++i) {
        out.push_back(arabic[i]);
        const auto c = static_cast<unsigned char>(arabic[i]);
        // In UTF-8 the basic Arabic letters take two bytes, the first being D8 or D9. A lead byte
        // at the very end has no partner and is copied alone.
        const bool arabicLetter = (c == 0xD8 || c == 0xD9) && i + 1 < arabic.size();
        if (arabicLetter) {
            // Copies the second byte and moves past it, so the loop goes on at the next character.
            // For the two-letter name جل the mark follows only the first letter, and four bytes
            // become six.
            out.push_back(arabic[++i]);
            const bool lastOfWord = i + 1 >= arabic.size() || arabic[i + 1] == ' ';
            if (!lastOfWord)
                out += "\xD9\x8E";
        }
    }
    return out;
}

// The first match wins, so the order of the tests matters. Creams and items of another type go to
// supplies even when their substance is in chronic, and a syrup of a chronic substance is chronic,
// not respiratory_kids.
std::string packFor(const demo::Medicine &m, const std::string &formKey)
{
    if (m.type != "medicine" || formKey == "كريم" || formKey == "مستلزمات")
        return "supplies_topical";
    if (chronic.count(m.generic))
        return "chronic";
    if (respiratory.count(m.generic) || formKey == "شراب" || formKey == "بخاخ")
        return "respiratory_kids";
    return "essential";
}

// Builds one entry from a medicine, a variant and a maker. The index decides the barcode, the
// price step and whether the Arabic name has harakat.
json entry(const demo::Medicine &m, const Variant &v, size_t index, const std::string &id,
           const std::string &maker, const std::map<std::string, std::string> &photos)
{
    // An empty variant name adds no space either, so a plain name does not end in a blank.
    const std::string suffix = *v.en ? std::string(" ") + v.en : std::string();
    const std::string form = v.form ? v.form : m.form;
    std::string nameAr = m.nameAr + (*v.ar ? std::string(" ") + v.ar : std::string());
    // Entries 1, 5, 9 and so on. This happens before the document is built, so the description
    // carries the marks too.
    if (index % 4 == 1)
        nameAr = withHarakat(nameAr);
    const std::string barcode = demo::barcodeFor(index);
    // The price rises by 0 to 20 percent with the index and is rounded to quarters: 9.0 at index 3
    // gives 10.35, stored as 10.25.
    json doc = {{"id", id},
                {"name", m.name + suffix},
                {"nameAr", nameAr},
                {"nameEn", m.name + suffix},
                {"genericName", m.generic},
                {"scientificName", m.generic},
                {"strength", m.strength},
                {"dosageForm", form},
                {"packSize", m.pack},
                {"manufacturer", maker},
                {"category", m.type == "medicine" ? "أدوية ومستلزمات"
                             : m.type == "cosmetics" ? "الكوزماتيك والعناية بالبشرة"
                                                     : "رعاية الأم والطفل"},
                {"description", nameAr + " " + m.strength + " من " + maker},
                {"barcode", barcode},
                {"productType", m.type},
                {"sellingPrice",
                 std::round(m.price * (1.0 + 0.05 * static_cast<double>(index % 5)) * 4.0) / 4.0},
                {"imageUrl", ""}};
    // Uses the form after the variant's change, so a cream variant of a tablet is sorted as a
    // cream.
    doc["pack"] = packFor(m, catalogFormKey(form));
    if (const auto it = photos.find(barcode); it != photos.end()) {
        doc["imageUrl"] = it->second;
        doc["imageSource"] = "shared";
    }
    return doc;
}

} // namespace

// Fills the index from three sources, 20,400 entries in all. The shared_image records must already
// be stored, or the entries get no pictures.
void seedCatalogIndex(Database &db)
{
    std::vector<demo::Medicine> list = demo::medicines();
    // Appended at the end so that the demo medicines keep their positions. Barcodes come from the
    // position, and a shared photo would otherwise land on another medicine.
    list.insert(list.end(), std::begin(supplies), std::end(supplies));
    std::map<std::string, std::string> photos;
    for (const json &img : allRecords(db, "shared_image", ""))
        photos[img.value("barcode", "")] = img.value("imageUrl", "");
    const size_t variantCount = std::size(variants);
    const size_t makerCount = std::size(makers);
    struct Source {
        const char *name;
        const char *prefix;
        size_t count;
    };
    // unified: the web site and the names guide; medicines: the approved library; drugCatalog:
    // active substances and strengths.
    const Source sources[] = {
        {"unified", "cat", 12000}, {"medicines", "lib", 6000}, {"drugCatalog", "gen", 2400}};
    CatalogWriter writer(db);
    for (const Source &source : sources) {
        // k starts again at 0 for each source, so cat5, lib5 and gen5 share a barcode and a
        // medicine and differ in their id prefix.
        for (size_t k = 0; k < source.count; ++k) {
            const demo::Medicine &m = list[k % list.size()];
            // Counts full passes over the list, and each pass takes the next variant. With a list
            // of 100, k = 250 is medicine 50 in pass 2, so it gets the third variant and maker
            // (250 + 10) % 18 = 8.
            const size_t round = k / list.size();
            const Variant &v = variants[round % variantCount];
            const std::string maker = makers[(k + round * 5) % makerCount];
            json doc = entry(m, v, k, source.prefix + std::to_string(k), maker, photos);
            // This source is named by substance and strength. Only name changes; nameEn keeps the
            // trade name with its variant.
            if (std::string(source.name) == "drugCatalog" && !m.generic.empty())
                doc["name"] = m.generic + " " + m.strength;
            writer.add(source.name, doc);
        }
    }
}

} // namespace selvaro::backend
