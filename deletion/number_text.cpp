// The text of a single-precision count: at most 7 significant digits, in plain or
// exponent form, with a leading blank for values of 0 and above.

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "deletion/number_text.h"

namespace {
// The exact decimal expansion of value (a float widened to double is exact, and printf
// writes every digit exactly when asked for enough of them), as digits and the power of
// ten of the first digit.
void ExactDigits(float value, std::string& digits, int& firstPower) {
  char buffer[256];
  std::snprintf(buffer, sizeof buffer, "%.160e", static_cast<double>(std::fabs(value)));
  const std::string text(buffer);
  const std::size_t exponentAt = text.find('e');
  digits = text.substr(0, 1) + text.substr(2, exponentAt - 2);
  firstPower = std::atoi(text.c_str() + exponentAt + 1);
}
}  // namespace

Text NumberText(float value) {
  std::string result = std::signbit(value) && value != 0 ? "-" : " ";
  if (value == 0) return Text(result + "0");

  std::string digits;
  int firstPower = 0;
  ExactDigits(value, digits, firstPower);
  // Round half up at the eighth significant digit; a carry through nines adds a digit.
  const bool roundUp = digits[7] >= '5';
  digits.resize(7);
  if (roundUp) {
    int at = 6;
    while (at >= 0 && digits[at] == '9') digits[at--] = '0';
    if (at >= 0) {
      ++digits[at];
    } else {
      digits.insert(digits.begin(), '1');
      digits.pop_back();
      ++firstPower;
    }
  }
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

  const int n = static_cast<int>(digits.size());
  const int e = firstPower - n + 1;  // the power of ten of the last digit
  if (std::abs(e) <= 7 && e + n <= 7) {
    if (e >= 0) {
      result += digits + std::string(e, '0');
    } else if (e + n >= 1) {
      result.append(digits, 0, e + n).append(1, '.').append(digits, e + n);
    } else {
      result.append(1, '.').append(-(e + n), '0').append(digits);
    }
  } else {
    result += digits.substr(0, 1);
    if (n > 1) result.append(1, '.').append(digits, 1);
    const int exponent = e + n - 1;
    char exponentText[16];
    std::snprintf(exponentText, sizeof exponentText, "E%c%02d", exponent < 0 ? '-' : '+',
                  std::abs(exponent));
    result += exponentText;
  }
  return Text(result);
}
