// Myrealbuy.exe: one order for the loans the filter chooses, and the service's answer in LoansBought.txt
// beside the program.
#include "common/Buying.h"

const ToolProgram kToolProgram{kRealBuyTool, realBuy, BuyerLocking::EndIfBusy};
