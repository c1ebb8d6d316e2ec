import { mountPage } from '../mount';
import { NotFound } from '../NotFound';
import { redirectToConsoleIfEntry } from './rootRoute';

if (!redirectToConsoleIfEntry()) mountPage(<NotFound />);
