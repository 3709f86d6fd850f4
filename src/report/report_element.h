#pragma once
// The base of the report printer, its components and the table elements: the canvas they draw
// on, valid while pages are generated.
namespace kiv {

class TBaseReport;

class TReportElement {
 public:
  TBaseReport* Canvas = nullptr;  // not owned
};

}  // namespace kiv
