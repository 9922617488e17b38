#pragma once
// The fault tests' hook into brennixd, compiled only into the testing build
// of the daemon (brennixd_testing), never into brennixd itself.
//
// With KW_BRENNIXD_PAUSE_APPLY="N FILE" in its environment, a session that
// has inserted N item rows (QMSTB) within one transaction writes FILE and
// then stops for good, holding its transaction open, so that a test can
// kill the daemon in the middle of an apply at a moment it knows. With
// KW_BRENNIXD_MARK_BEGIN=FILE, a session writes FILE as it begins a
// transaction (and goes on), so that a test knows a save is under way.

#include "outside/appserver/Daemon.h"
#include "outside/appserver/storage/Storage.h"

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>

namespace brennixd_testing {

using namespace appserver;

class PausingStorage final : public Storage {
public:
    PausingStorage(std::shared_ptr<Storage> inner, int pauseAt, std::string marker, std::string beginMarker)
        : m_inner(std::move(inner)), m_pauseAt(pauseAt), m_marker(std::move(marker)), m_beginMarker(std::move(beginMarker))
    {
    }

    SqlDialect Dialect() const override { return m_inner->Dialect(); }
    std::int64_t Execute(std::string_view sql, const SqlParams& params) override
    {
        std::int64_t n = m_inner->Execute(sql, params);
        // One statement may insert many items: it counts them all.
        if (m_pauseAt > 0 && IsItemInsert(sql) && m_items < m_pauseAt && (m_items += static_cast<int>(n)) >= m_pauseAt) {
            std::ofstream(m_marker) << "paused\n";
            for (;;)
                ::pause();
        }
        return n;
    }
    SqlResult Query(std::string_view sql, const SqlParams& params) override { return m_inner->Query(sql, params); }
    void ExecuteScript(std::string_view sql) override
    {
        // Each transaction counts its own items.
        m_items = 0;
        if (!m_beginMarker.empty() && sql.substr(0, 5) == "BEGIN")
            std::ofstream(m_beginMarker) << "begun\n";
        m_inner->ExecuteScript(sql);
    }
    void Cancel(const std::string& reason) override
    {
        Storage::Cancel(reason);
        m_inner->Cancel(reason);
    }

private:
    static bool IsItemInsert(std::string_view sql)
    {
        std::string head;
        for (char c : sql.substr(0, 24))
            head += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return head.rfind("INSERT INTO QMSTB", 0) == 0;
    }

    std::shared_ptr<Storage> m_inner;
    int m_pauseAt;
    std::string m_marker;
    std::string m_beginMarker;
    int m_items = 0;
};

// The opener itself, or one whose connections pause as the environment asks.
inline Daemon::DatabaseOpener WithPauseHook(Daemon::DatabaseOpener open)
{
    const char* setting = std::getenv("KW_BRENNIXD_PAUSE_APPLY");
    const char* begin = std::getenv("KW_BRENNIXD_MARK_BEGIN");
    if ((!setting || !*setting) && (!begin || !*begin))
        return open;
    std::istringstream in(setting ? setting : "");
    int pauseAt = 0;
    std::string marker;
    in >> pauseAt >> marker;
    std::string beginMarker = begin ? begin : "";
    return [open, pauseAt, marker, beginMarker] {
        return std::shared_ptr<Storage>(std::make_shared<PausingStorage>(open(), pauseAt, marker, beginMarker));
    };
}

// The stop's grace, or the one KW_BRENNIXD_STOP_GRACE_MS sets, so that a
// test need not wait the daemon's full time to see a request cancelled.
inline int StopGraceMs(int grace)
{
    const char* setting = std::getenv("KW_BRENNIXD_STOP_GRACE_MS");
    return setting && *setting ? std::atoi(setting) : grace;
}

} // namespace brennixd_testing
