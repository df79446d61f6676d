#include "common/Csv.h"

namespace tavo {

GbkBytes CsvField(GbkView text) {
    if (text.find_first_of("\",\r\n") == GbkView::npos)
        return GbkBytes(text);
    GbkBytes quoted = GbkView("\"");
    for (const char c : text) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

} // namespace tavo
