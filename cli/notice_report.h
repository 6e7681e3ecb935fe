#pragma once

#include <iosfwd>

#include "formats/notices.h"

namespace orvida::cli {

// What a run settled on its own, as every action command reports it: "Sin avisos." or the
// total, the count of each kind, and then every notice (`detail`, --detalle) or a hint to ask
// for them.
void PrintNotices(std::ostream& out, const formats::NoticeList& notices, bool detail);

}  // namespace orvida::cli
