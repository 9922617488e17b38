#pragma once
// Sampling by attributes, single sampling plans for normal inspection, as the
// international standard for inspection by attributes (ISO 2859-1) tabulates
// them: the sample-size code letter of a lot size and inspection level, and
// the master table that gives each letter its sample size and each AQL its
// acceptance (Ac) and rejection (Re) numbers.
//
//   auto plan = NormalSinglePlan(1000, InspectionLevel::II, 1.0);  // J: n 80, Ac 2, Re 3
//
// Where the master table has an arrow instead of a plan, the arrow is
// followed to the next letter that has one and the sample size is that
// letter's. A sample as large as the lot or larger means 100 % inspection:
// the whole lot, Ac 0, Re 1.

#include <optional>
#include <string_view>

namespace appserver {

enum class InspectionLevel { S1, S2, S3, S4, I, II, III };

// "S-1".."S-4" (or "S1".."S4"), "I", "II", "III"; anything else is empty.
std::optional<InspectionLevel> ParseInspectionLevel(std::string_view text);

// 'A'..'R' (without I and O) for a lot size.
char SampleSizeCodeLetter(double lotSize, InspectionLevel level);
// The sample size of a code letter; 0 for an unknown letter.
int SampleSizeOfLetter(char letter);

struct SamplingPlan {
    char Letter = 0;       // the letter whose plan applies (after the arrows)
    double SampleSize = 0; // the lot itself when inspected in full
    int Ac = 0;
    int Re = 1;
    bool FullInspection = false;
};

// The plan of a code letter and AQL (in percent; one of the standard's
// values from 0.010 to 1000). Empty for an unknown letter or AQL.
std::optional<SamplingPlan> MasterTablePlan(char letter, double aql);

// The plan for a lot: its letter, the master table, and 100 % inspection
// when the sample would not be smaller than the lot.
std::optional<SamplingPlan> NormalSinglePlan(double lotSize, InspectionLevel level, double aql);

} // namespace appserver
