#include "report/component_table.h"

#include "report/image_component.h"
#include "report/mathml_component.h"
#include "report/pc_hr.h"
#include "report/pc_text.h"
#include "report/table_component.h"

namespace kiv {
namespace {

struct ComponentRow {
  std::string_view name;
  TComponentPrint print;
};

constexpr ComponentRow kComponents[] = {
    {"p", PrintWith<TPCText>},
    {"hr", PrintWith<TPCHr>},
    {"table", PrintWith<TPCTable>},
    {"img", PrintWith<TPCImage>},
    {"mathml", PrintWith<TPCMathml>},
};

}  // namespace

TComponentPrint FindComponent(std::string_view name) {
  for (const ComponentRow& row : kComponents) {
    if (row.name == name) return row.print;
  }
  return nullptr;
}

}  // namespace kiv
