#pragma once
// Which component prints an element: one row per element name (compared case-sensitively).
// A new kind of component is a new row here; the report printer's walk does not change.
#include <string_view>

namespace kiv {

class TBaseReport;
class TReportPrinter;
class TXmlNode;

// Creates the component for the element, calls its Print and releases it.
using TComponentPrint = void (*)(TBaseReport& canvas, const TXmlNode& element, TReportPrinter& printer);

// nullptr for a name that no component prints.
TComponentPrint FindComponent(std::string_view name);

template <class Component>
void PrintWith(TBaseReport& canvas, const TXmlNode& element, TReportPrinter& printer) {
  Component component(canvas, element, printer);
  component.Print();
}

}  // namespace kiv
