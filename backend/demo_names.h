#pragma once

#include "util.h"

#include <string>
#include <vector>

namespace selvaro::backend::demo {

struct Medicine {
    std::string name;        // brand name, Latin
    std::string nameAr;
    std::string generic;
    std::string strength;
    std::string form;
    std::string pack;
    std::string manufacturer;
    double price;            // dinars
    std::string type;        // medicine, cosmetics, mother_baby
};

const std::vector<Medicine> &medicines();    // a few hundred, built from fixed parts
std::string patientName(uint32_t seed);
std::string barcodeFor(size_t index);
json medicalProfile(uint32_t seed);
json prescriptionAnalysis(uint32_t seed);

} // namespace selvaro::backend::demo
