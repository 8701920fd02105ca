// The outline worker: headings, classes and functions of a document.

import { outline } from "../tools/outline";
import { serve } from "../tools/worker_main";

serve((request: { text: string; language: string }) => outline(request.text, request.language));
