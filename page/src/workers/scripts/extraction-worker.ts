// The extraction worker: e-mail addresses, links, numbers or pattern matches of a text.

import { extract } from "../tools/extraction";
import { serve } from "../tools/worker_main";

serve(extract);
