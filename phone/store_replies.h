// The answers about message stores and the message service (3GPP TS 27.005
// 3.2.1 and 3.2.2), read from the lines of a reply:
//
//   AT+CPMS=?  +CPMS: (<mem1 list>),(<mem2 list>),(<mem3 list>)
//   AT+CPMS?   +CPMS: <mem1>,<used1>,<total1>,<mem2>,<used2>,<total2>,<mem3>,...
//   AT+CSMS?   +CSMS: <service>,<mt>,<mo>,<bm>
//
// Store names come back unquoted ("SM", "ME", ...). A reply without such a
// line, or one that does not parse, gives nothing.
#ifndef TALVO_PHONE_STORE_REPLIES_H_
#define TALVO_PHONE_STORE_REPLIES_H_

#include <string>
#include <string_view>
#include <vector>

// The stores of the first list of an AT+CPMS=? answer (those that can be
// read and freed); empty when there is none.
std::vector<std::string> offeredReadStores(std::string_view reply);

// The stores an AT+CPMS? answer names as selected: read, write, receive
// (one to three of them); empty when there is none.
std::vector<std::string> selectedStores(std::string_view reply);

// The <service> of an AT+CSMS? answer (1: phase 2+, where messages handed
// over directly must be acknowledged with AT+CNMA), or -1.
int messageService(std::string_view reply);

// The stores the storage check looks into, of those offered, the read store
// first: SM, ME and SR, and MT only where it does not merely join SM and ME
// (a read store MT stands for both); broadcast (BM) and unknown stores hold
// no received messages. With nothing offered: the read store alone.
std::vector<std::string> storesToCheck(const std::vector<std::string>& offered,
                                       const std::string& readStore);

#endif  // TALVO_PHONE_STORE_REPLIES_H_
