// Mytestbuy.exe: the loans the filter would buy now, in LoansBought.txt in the working directory; no order.
#include "common/Buying.h"

const ToolProgram kToolProgram{kTestBuyTool, testBuy, BuyerLocking::WaitIfBusy};
