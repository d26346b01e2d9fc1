// Myrealbuy.exe: one order for the loans the filter chooses, and the service's answer in LoansBought.txt
// beside the program.
#include "common/Buying.h"

int main(int argc, char **argv)
{
    return runCompanionTool(argc, argv, kRealBuyTool, realBuy, BuyerLocking::EndIfBusy);
}
