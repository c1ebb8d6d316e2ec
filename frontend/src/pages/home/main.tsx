import { mountPage } from '../mount';
import { NotFound } from '../NotFound';
import { redirectToConsoleIfEntry } from '../root/rootRoute';

if (!redirectToConsoleIfEntry()) mountPage(<NotFound />);
