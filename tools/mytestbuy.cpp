// Mytestbuy.exe: the loans the filter would buy now, in LoansBought.txt in the working directory; no order.
#include "common/Buying.h"

int main(int argc, char **argv)
{
    return runCompanionTool(argc, argv, kTestBuyTool, testBuy, BuyerLocking::WaitIfBusy);
}
