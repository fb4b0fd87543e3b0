/*
 * Accepts exactly five characters (digit, comma, digit, comma, digit) with each digit from 1 to 6:
 * "3,1,6" passes, "3, 1,6" fails.
 */
#include "plan/dice_throw.h"

namespace quorsa::plan {

bool isDiceThrow(std::string_view numbers) {
    const auto isDie = [](char c) { return c >= '1' && c <= '6'; };
    return numbers.size() == 5 && isDie(numbers[0]) && numbers[1] == ',' && isDie(numbers[2]) &&
           numbers[3] == ',' && isDie(numbers[4]);
}

}  // namespace quorsa::plan
