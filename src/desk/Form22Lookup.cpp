#include "Form22.h"

namespace osmira {

void Form22::lookUpByNumber() {}
void Form22::lookUpByTelephone() {}
void Form22::saveCustomer() {}
void Form22::clearSaveMark() {}

} // namespace osmira
