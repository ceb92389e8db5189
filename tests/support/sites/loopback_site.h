// The https site that stands in for the marketplace in the end-to-end tests:
// loopback_site.mjs run by Node as a process of the host (Wine's schannel has no server
// side, so the site cannot live in the test), with a certificate it makes for the start
// URL's host. The browser reaches it through its own switches (SiteBrowserArguments).
// Every request it receives, headers included, is read back from its log.
#pragma once

#include <windows.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "loopback_http_server.h"
#include "wil/resource.h"

// What the site's document at "/" is.
struct SitePage {
    std::wstring title;
    std::wstring lateTitle{}; // set by the page's script 300 ms after its load event; none when empty
    std::wstring background{}; // a CSS colour: the page is only that colour; a small page with an image when empty
    // With a background: the whole page is a link to "/next", a page of this colour that
    // links back to "/" in the same way; no "/next" when empty.
    std::wstring nextBackground{};
    bool holdDocument = false; // the site holds back its answer for "/" until ReleaseDocument
    // A file of the tests' pages (tests/e2e/pages) that "/" is, instead of the above; the
    // site answers "/pages/<name>" with the others. None when empty.
    std::wstring pageFile{};
    // When set, the site's first answer for "/" sends the browser on to kOnwardPage once
    // loaded, a document with this title; later answers for "/" stay where they are.
    std::wstring onwardTitle{};
};

// The page that SitePage::onwardTitle leads to.
inline constexpr char kOnwardPage[] = "/lanjut";

class LoopbackSite {
public:
    LoopbackSite() noexcept = default;
    LoopbackSite(const LoopbackSite&) = delete;
    LoopbackSite& operator=(const LoopbackSite&) = delete;
    // Ends the site: it leaves once its life file is gone (a Unix process under Wine
    // cannot be ended from here).
    ~LoopbackSite();

    // Starts the site for `host` and waits until it listens.
    ::testing::AssertionResult Start(std::wstring_view host, const SitePage& page);
    bool Listening() const noexcept { return m_port != 0; }
    std::uint16_t Port() const noexcept { return m_port; }

    // In the order received; the request line is rebuilt from the method, target and version.
    std::vector<ReceivedRequest> Requests() const;
    // The site's account of each handshake the browser broke off.
    std::vector<std::string> RefusedHandshakes() const;
    // Polls the log until a request for that target has arrived.
    ::testing::AssertionResult WaitForRequest(std::string_view target, std::chrono::milliseconds timeout) const;
    ::testing::AssertionResult WaitForRefusedHandshake(std::chrono::milliseconds timeout) const;
    // Lets a held document go out (SitePage::holdDocument).
    void ReleaseDocument() noexcept;

private:
    void Stop() noexcept;

    wil::unique_handle m_process;
    std::wstring m_lifePath; // the site runs while this file exists
    std::wstring m_holdPath; // the site holds back the document while this file exists
    std::wstring m_logPath;
    std::uint16_t m_port = 0;
};

// The runtime's extra browser switches (WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS) that send
// `host` to the site and, when asked, accept its self-made certificate.
std::wstring SiteBrowserArguments(std::wstring_view host, std::uint16_t port, bool ignoreCertificateErrors = true);
