#include "services/start_up.h"

#include <iostream>

#include "core/out_of_space.h"
#include "store/editorial_store.h"
#include "store/search_store.h"

namespace quorvel {

void finish_interrupted_work(Database& db) {
  try {
    if (const int n = EditorialStore(db).recover_merges(); n > 0)
      std::cerr << "editorial: " << n << " interrupted merge(s) can be started again\n";
    SearchStore search(db);
    if (search.needs_first_build()) std::cerr << "search: indexed " << search.reindex() << " transcript line(s)\n";
  } catch (const std::exception& e) {
    // Left for the next start: a server on a full disk still starts and serves reads.
    if (!out_of_space_error(e)) throw;
    std::cerr << "warning: start-up work left for the next start: " << e.what() << '\n';
  }
}

}  // namespace quorvel
