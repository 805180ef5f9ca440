#include "Form22.h"

namespace osmira {

void Form22::rentalScan() {}
void Form22::returnScan() {}
void Form22::stampReturnDate() {}
void Form22::deductDays() {}

} // namespace osmira
