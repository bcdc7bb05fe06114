#pragma once

#include <string_view>

namespace quorvel::editorial {

// File-name order as people count: digit runs compare by value ("part2" < "part10"),
// letters without regard to case; ties fall back to the plain bytes so the order is total.
bool natural_less(std::string_view a, std::string_view b);

}  // namespace quorvel::editorial
