// The open-file search worker: matching lines across the open documents.

import { searchOpenFiles } from "../tools/open_file_search";
import { serve } from "../tools/worker_main";

serve(searchOpenFiles);
