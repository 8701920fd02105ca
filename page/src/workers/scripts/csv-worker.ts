// The CSV worker: a CSV text as JSON objects keyed by its header.

import { csvToJson } from "../tools/csv";
import { serve } from "../tools/worker_main";

serve((request: { text: string }) => csvToJson(request.text));
