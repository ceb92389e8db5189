// The page's title watch: a binding that the page's script reports each title through,
// and the script that every new document runs, as does a document set as text.
#pragma once

namespace webview_standin {

// The page reports its title through this binding, from a watcher that every new
// document runs and that a document set as text is given.
inline constexpr char kTitleBinding[] = "lumoraStandInTitle";
inline constexpr char kTitleWatcher[] = R"JS((() => {
  let last;
  const check = () => {
    if (document.readyState === 'loading' && !document.title) return;
    if (document.title === last) return;
    last = document.title;
    window.lumoraStandInTitle(document.title);
  };
  new MutationObserver(check).observe(document, {subtree: true, childList: true, characterData: true});
  document.addEventListener('DOMContentLoaded', check);
  check();
})();)JS";

} // namespace webview_standin
