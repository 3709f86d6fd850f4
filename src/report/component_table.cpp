#include "report/component_table.h"

#include "report/pc_hr.h"
#include "report/pc_text.h"

namespace kiv {
namespace {

struct ComponentRow {
  std::string_view name;
  TComponentPrint print;
};

// "table", "img" and "mathml" print nothing until their components exist.
constexpr ComponentRow kComponents[] = {
    {"p", PrintWith<TPCText>},
    {"hr", PrintWith<TPCHr>},
};

}  // namespace

TComponentPrint FindComponent(std::string_view name) {
  for (const ComponentRow& row : kComponents) {
    if (row.name == name) return row.print;
  }
  return nullptr;
}

}  // namespace kiv
