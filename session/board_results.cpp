#include "session/board_results.h"

#include <memory>

namespace zv {

namespace {

// The session record keeps the rows beside the input, to check a replay by them.
class SessionRecordRows : public RowsListener {
 public:
  explicit SessionRecordRows(Backend& backend) : backend_(backend) {}
  void rowsWritten(const std::string& table, const std::string& /*header*/, const std::string& rows) override {
    backend_.rowsWritten(table, rows);
  }

 private:
  Backend& backend_;
};

}  // namespace

BoardResults& boardResults(Game& g) { return boardResults(g, kCurrentFormat); }

BoardResults& boardResults(Game& g, int tableFormat) {
  if (BoardResults* kept = g.events.kept<BoardResults>()) return *kept;
  auto results = std::make_unique<BoardResults>(g.m.backend(), g.m.files().directory(), g.study, tableFormat);
  results->tellRowsTo(std::make_unique<SessionRecordRows>(g.m.backend()));
  return static_cast<BoardResults&>(g.events.keep(std::move(results)));
}

}  // namespace zv
