// Request headers in the order they go out: (name, value) pairs.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace webview_standin {

using HeaderList = std::vector<std::pair<std::wstring, std::wstring>>;

} // namespace webview_standin
